/*
 * Declares the commands a front end calls to open, close, list, change and delete vaults and to
 * manage the signing identity. They keep no state of their own: the open vault lives in the
 * AppState passed in, remembered passphrases in the CredentialStore, and the vault list under
 * Paths. Failures come back as the error of a CmdResult.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/env.hpp"
#include "keychain/credential_store.hpp"
#include "vault/app_state.hpp"
#include "vault/module_errors.hpp"
#include "vault/vaults.hpp"

namespace quorvel::vault {

// Opening and closing the one open vault.
CmdResult<void> unlock_with_passphrase(const vaults::Paths& paths, AppState& state,
                                       const std::string& vault_id, const std::string& passphrase);
CmdResult<void> lock_vault(AppState& state);
CmdResult<void> quick_unlock(const vaults::Paths& paths, AppState& state, keychain::CredentialStore& store,
                             const std::string& vault_id);
CmdResult<bool> quick_unlock_available(keychain::CredentialStore& store, const std::string& vault_id);
CmdResult<void> save_quick_unlock(keychain::CredentialStore& store, const std::string& vault_id,
                                  const std::string& passphrase);
// Reports a keychain failure, unlike vaults_delete, which clears the same passphrase but ignores
// one.
CmdResult<void> clear_quick_unlock(keychain::CredentialStore& store, const std::string& vault_id);

// The list of vaults.
CmdResult<std::vector<vaults::VaultEntry>> vaults_list(const vaults::Paths& paths);
CmdResult<vaults::VaultEntry> vaults_create_local(const vaults::Paths& paths, const std::string& name);
CmdResult<vaults::VaultEntry> vaults_create_online(const vaults::Paths& paths, const std::string& name);
CmdResult<void> vaults_rename(const vaults::Paths& paths, const std::string& id, const std::string& name);
// Closes the vault first if it is the open one.
CmdResult<void> vaults_delete(const vaults::Paths& paths, AppState& state, keychain::CredentialStore& store,
                              const std::string& id);
// Where the damaged vault list lies that this process found the vaults again from, or none.
CmdResult<std::optional<std::string>> vaults_damaged_list(const vaults::Paths& paths);
// Shows the open vault's folder in the desktop's file manager.
CmdResult<void> reveal_vault_dir(const vaults::Paths& paths, AppState& state, Env& env);

// The signing identity of the open vault.
struct IdentityInfo {
  bool configured = false;
  // Set exactly when configured is true; identity_info fills both together, deriving the address
  // from the seed on each call.
  std::optional<std::string> solana_address;
};
CmdResult<IdentityInfo> identity_info(AppState& state);
// Replaces the identity stored before and returns the new address.
CmdResult<std::string> identity_set_from_phrase(AppState& state, const std::string& mnemonic);
CmdResult<void> identity_forget(AppState& state);
// Stores nothing, so the caller has to keep the phrase; neither this nor passphrase_from_recovery
// needs an open vault.
CmdResult<std::string> generate_recovery_phrase();
CmdResult<std::string> passphrase_from_recovery(const std::string& mnemonic);

void to_json(nlohmann::ordered_json& out, const IdentityInfo& info);

namespace vaults {
// Has to stand in VaultEntry's own namespace, where nlohmann::json finds it by argument-dependent
// lookup.
inline void to_json(nlohmann::ordered_json& out, const VaultEntry& entry) { out = entry_json(entry); }
}  // namespace vaults

}  // namespace quorvel::vault
