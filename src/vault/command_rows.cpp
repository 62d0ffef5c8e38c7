/*
 * Builds the table that ties command names to the vault functions that do the work. Each row gives
 * a name, a run mode, a lambda taking the call's context and arguments, and the names of those
 * arguments. Rows that need the vault registry go through with_paths, which finds the data folder
 * first and stops with its error if there is none; the others call their function directly.
 */
#include "vault/command_rows.hpp"

#include "ipc/app_handle.hpp"
#include "vault/app_state.hpp"
#include "vault/vault_service.hpp"

namespace quorvel::vault {
namespace {

using ipc::command;
using ipc::Context;
using ipc::Run;
using ipc::Text;

// The vault registry's folders, or the reason there are none.
CmdResult<vaults::Paths> paths(Context& c) {
  // The folder is asked for on each call, so a missing one fails that command and not the building
  // of the table.
  auto folder = c.app.data_dir();
  if (!folder) {
    return std::unexpected(CmdError::message(
        "no application data directory: neither XDG_DATA_HOME nor HOME is an absolute path"));
  }
  return vaults::Paths{*folder, c.app.env()};
}

// Runs a vault-registry command once the data folder is known.
template <class Work>
auto with_paths(Context& c, Work work) -> decltype(work(std::declval<const vaults::Paths&>())) {
  // This error is returned as the result type of the work, so that type must accept a CmdError as
  // its error.
  auto found = paths(c);
  if (!found) return std::unexpected(found.error());
  return work(*found);
}

// The open vault's id, or none; it cannot fail.
std::expected<std::optional<std::string>, std::string> vaults_current(AppState& state) {
  return state.current_vault_id();
}

}  // namespace

std::vector<ipc::CommandRow> command_rows() {
  using S = std::string;
  // The Text names after a lambda stand in the order of its parameters after the context. Swapping
  // "id" and "name" in the rename row would still compile, since both parameters are strings.
  return {
      command("vaults_list", Run::Sync, [](Context& c) {
        return with_paths(c, [](auto& p) { return vaults_list(p); });
      }),
      command("vaults_damaged_list", Run::Sync, [](Context& c) {
        return with_paths(c, [](auto& p) { return vaults_damaged_list(p); });
      }),
      command("vaults_create_local", Run::Sync, [](Context& c, S name) {
        // The inner lambda can capture by reference, because with_paths runs it before returning.
        return with_paths(c, [&](auto& p) { return vaults_create_local(p, name); });
      }, Text{"name"}),
      command("vaults_create_online", Run::Sync, [](Context& c, S name) {
        return with_paths(c, [&](auto& p) { return vaults_create_online(p, name); });
      }, Text{"name"}),
      command("vaults_rename", Run::Sync, [](Context& c, S id, S name) {
        return with_paths(c, [&](auto& p) { return vaults_rename(p, id, name); });
      }, Text{"id"}, Text{"name"}),
      command("vaults_delete", Run::Sync, [](Context& c, S id) {
        return with_paths(c, [&](auto& p) { return vaults_delete(p, c.state, c.app.credentials(), id); });
      }, Text{"id"}),
      command("vaults_current", Run::Sync, [](Context& c) { return vaults_current(c.state); }),
      command("open_vault", Run::Sync, [](Context& c, const S& vault_id, const S& passphrase) {
        // A missing data folder is reported before the passphrase is looked at.
        return with_paths(c, [&](auto& p) { return unlock_with_passphrase(p, c.state, vault_id, passphrase); });
      }, Text{"vaultId"}, Text{"passphrase"}),
      command("lock_vault", Run::Sync, [](Context& c) { return lock_vault(c.state); }),
      command("quick_unlock_available", Run::Sync, [](Context& c, S vault_id) {
        // Only the credential store is needed here, so this row does not depend on the data
        // folder.
        return quick_unlock_available(c.app.credentials(), vault_id);
      }, Text{"vaultId"}),
      command("quick_unlock", Run::Sync, [](Context& c, S vault_id) {
        return with_paths(c, [&](auto& p) { return quick_unlock(p, c.state, c.app.credentials(), vault_id); });
      }, Text{"vaultId"}),
      command("save_quick_unlock", Run::Sync, [](Context& c, const S& vault_id, const S& passphrase) {
        return save_quick_unlock(c.app.credentials(), vault_id, passphrase);
      }, Text{"vaultId"}, Text{"passphrase"}),
      command("clear_quick_unlock", Run::Sync, [](Context& c, S vault_id) {
        return clear_quick_unlock(c.app.credentials(), vault_id);
      }, Text{"vaultId"}),
      command("reveal_vault_dir", Run::Sync, [](Context& c) {
        return with_paths(c, [&](auto& p) { return reveal_vault_dir(p, c.state, c.app.env()); });
      }),
      command("identity_set_from_phrase", Run::Sync, [](Context& c, const S& mnemonic) {
        return identity_set_from_phrase(c.state, mnemonic);
      }, Text{"mnemonic"}),
      command("identity_info", Run::Sync, [](Context& c) { return identity_info(c.state); }),
      command("identity_forget", Run::Sync, [](Context& c) { return identity_forget(c.state); }),
      command("generate_recovery_phrase", Run::Sync, [](Context&) { return generate_recovery_phrase(); }),
      command("passphrase_from_recovery", Run::Sync, [](Context&, const S& mnemonic) {
        // Works from the phrase alone, without the app state, so it does not need an open vault.
        return passphrase_from_recovery(mnemonic);
      }, Text{"mnemonic"}),
  };
}

}  // namespace quorvel::vault
