#include "sync/web/session.hpp"

#include "store/meta.hpp"
#include "sync/web/error.hpp"
#include "vault/module_errors.hpp"

namespace quorvel::sync {

CmdResult<SecretBytes> open_identity_seed(vault::VaultSession& session) {
  auto sealed = store::get_identity_seed(session.db);
  if (!sealed || !*sealed) {
    return std::unexpected(
        CmdError::message("No identity set — paste your 12-word phrase in Identity settings first."));
  }
  auto opened = seal::decrypt(session.key, **sealed, seal::identity_seed_associated_data());
  if (!opened) return std::unexpected(opened.error());
  SecretBytes seed(*opened);
  wipe(opened->data(), opened->size());
  if (seed.size() != 32) return std::unexpected(CmdError::message("identity seed length"));
  return seed;
}

CmdResult<void> check_same_vault(const vault::VaultSession* session, const std::string& vault_id) {
  if (session == nullptr) return std::unexpected(CmdError::locked());
  if (session->vault_id != vault_id) {
    return std::unexpected(CmdError(WebSyncError{WebSyncError::Kind::VaultChanged, {}, 0}));
  }
  return {};
}

}  // namespace quorvel::sync
