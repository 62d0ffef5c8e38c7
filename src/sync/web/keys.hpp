#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "common/bytes.hpp"
#include "identity/identity.hpp"
#include "sync/web/error.hpp"

namespace quorvel::sync {

// The web vault's key set of one identity, made afresh for each pull or push. The signing keys
// and the symmetric key are wiped when it dies.
struct DerivedKeys {
  identity::SigningKey wallet_key;  // the identity seed itself
  identity::SigningKey vault_key;   // signs the authentication records
  SecretBytes sym_key;              // 32 bytes; seals every note and folder name
  std::string wallet_address;
  std::string vault_address;
};

// The authentication record each request carries; the signature covers `message` alone.
struct AuthPayload {
  std::string wallet_address;  // the vault key's address
  std::int64_t timestamp = 0;
  std::string signature;  // Base58 of 64 bytes
  std::string message;    // prefix followed by the timestamp in decimal
};

std::expected<DerivedKeys, WebSyncError> derive_keys_from_solana_seed(ByteView seed);

AuthPayload build_auth_payload(const DerivedKeys& keys, std::int64_t now_ms);

// {"walletAddress":…,"timestamp":…,"signature":…,"message":…}, compact.
std::string auth_payload_json(const AuthPayload& auth);

}  // namespace quorvel::sync
