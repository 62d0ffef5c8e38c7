/*
 * Derives the web vault's keys from an identity seed and signs authentication records with them.
 * The seed's key signs a fixed label; the first half of that signature is hashed into the
 * symmetric key and the second half is the seed of the vault key. A change to the label or to this
 * split changes the derived keys, and notes sealed under the old ones no longer open.
 */
#include "sync/web/keys.hpp"

#include <sodium.h>

#include "common/base58.hpp"
#include "common/random.hpp"
#include "sync/web/constants.hpp"
#include "sync/json_write.hpp"

namespace quorvel::sync {

std::expected<DerivedKeys, WebSyncError> derive_keys_from_solana_seed(ByteView seed) {
  if (seed.size() != identity::kSeedSize) return std::unexpected(WebSyncError{WebSyncError::Kind::InvalidSeedLength, {}});
  auto wallet = identity::signing_key_from_seed(seed);
  if (!wallet) return std::unexpected(WebSyncError{WebSyncError::Kind::InvalidSeedLength, {}});

  ensure_sodium();
  identity::Signature signature = identity::sign(*wallet, as_bytes(kVaultKeyLabel));
  SecretBytes sym(32);
  // Unkeyed BLAKE2b with a 32-byte result over signature bytes 0 to 31 only; bytes 32 to 63 are
  // kept for the vault key.
  if (crypto_generichash(sym.data(), sym.size(), signature.data(), 32, nullptr, 0) != 0) {
    wipe(signature.data(), signature.size());
    return std::unexpected(WebSyncError{WebSyncError::Kind::Blake2, "digest length"});
  }
  auto vault = identity::signing_key_from_seed(ByteView(signature).subspan(32, 32));
  // Both derived keys can be computed from the signature, so it is wiped before the check below
  // can return.
  wipe(signature.data(), signature.size());
  if (!vault) return std::unexpected(WebSyncError{WebSyncError::Kind::InvalidSeedLength, {}});

  std::string wallet_address = base58_encode(wallet->public_key());
  std::string vault_address = base58_encode(vault->public_key());
  return DerivedKeys{std::move(*wallet), std::move(*vault), std::move(sym), std::move(wallet_address),
                     std::move(vault_address)};
}

AuthPayload build_auth_payload(const DerivedKeys& keys, std::int64_t now_ms) {
  // The message and the timestamp field must carry the same time, since the signature covers the
  // message alone; 1500 gives "quorvel-v1:1500".
  std::string message = std::string(kAuthMessagePrefix) + std::to_string(now_ms);
  const identity::Signature signature = identity::sign(keys.vault_key, as_bytes(message));
  return AuthPayload{keys.vault_address, now_ms, base58_encode(signature), std::move(message)};
}

std::string auth_payload_json(const AuthPayload& auth) {
  std::string out = "{\"walletAddress\":";
  append_json_string(out, auth.wallet_address);
  out += ",\"timestamp\":";
  out += std::to_string(auth.timestamp);
  out += ",\"signature\":";
  append_json_string(out, auth.signature);
  out += ",\"message\":";
  append_json_string(out, auth.message);
  out += '}';
  return out;
}

}  // namespace quorvel::sync
