/*
 * Reads the sealed seed from the open vault and decrypts it with the session key, keeping a failed
 * read, an absent seed and a failed decryption apart.
 */
#include "vault/identity_seed.hpp"

#include "seal/seal.hpp"
#include "store/meta.hpp"

namespace quorvel::vault {

CmdResult<std::optional<SecretBytes>> open_identity_seed(VaultSession& session) {
  auto sealed = store::get_identity_seed(session.db);
  if (!sealed) return std::unexpected(sealed.error());
  if (!*sealed) return std::optional<SecretBytes>{};
  auto seed = seal::decrypt(session.key, **sealed, seal::identity_seed_associated_data());
  if (!seed) return std::unexpected(seed.error());
  SecretBytes secret(*seed);
  // Cleared only after the secret has been built from it, so this plain copy does not linger.
  wipe(seed->data(), seed->size());
  return std::optional<SecretBytes>(std::move(secret));
}

}  // namespace quorvel::vault
