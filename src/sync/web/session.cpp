/*
 * Turns the vault's seed result into one web sync can use, making an absent seed or one that is
 * not 32 bytes an error, and stops a later hold of the lock when the open vault's id differs from
 * the remembered one.
 */
#include "sync/web/session.hpp"

#include "sync/web/error.hpp"
#include "vault/identity_seed.hpp"
#include "vault/module_errors.hpp"

namespace quorvel::sync {

CmdResult<SecretBytes> open_identity_seed(vault::VaultSession& session) {
  auto seed = vault::open_identity_seed(session);
  if (!seed) return std::unexpected(seed.error());
  if (!*seed) {
    return std::unexpected(
        CmdError::message("No identity set — paste your 12-word phrase in Identity settings first."));
  }
  if ((*seed)->size() != 32) return std::unexpected(CmdError::message("identity seed length"));
  // The optional is known to be filled here, so the secret is moved out.
  return std::move(**seed);
}

CmdResult<void> check_same_vault(const vault::VaultSession* session, const std::string& vault_id) {
  if (session == nullptr) return std::unexpected(CmdError::locked());
  if (session->vault_id != vault_id) {
    return std::unexpected(CmdError(WebSyncError{WebSyncError::Kind::VaultChanged, {}, 0}));
  }
  return {};
}

}  // namespace quorvel::sync
