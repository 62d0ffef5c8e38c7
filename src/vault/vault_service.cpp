/*
 * Carries out the vault commands by joining the registry functions, the keychain, the database and
 * the sealing code, and passes their errors on as command errors. An unlock builds a complete
 * VaultSession first and only then installs it in AppState, where later commands reach it through
 * with_open_vault. A quick unlock fetches the remembered passphrase and then takes the same path.
 * The signing seed is stored in the vault's database, sealed under the session's content key, so
 * reading or setting the identity needs an open vault.
 */
#include "vault/vault_service.hpp"

#include "common/text.hpp"
#include "identity/identity.hpp"
#include "identity/recovery.hpp"
#include "keychain/keychain.hpp"
#include "seal/seal.hpp"
#include "store/meta.hpp"
#include "vault/identity_seed.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::vault {

namespace {

// The slow part of an unlock: open and key the database, derive the content key. Runs without
// the state's lock, so a failure leaves the open vault as it was.
CmdResult<VaultSession> open_session(const vaults::Paths& paths, const std::string& vault_id,
                                     const std::string& passphrase) {
  // Only this test trims. A passphrase such as " abc " goes to the database and the key derivation
  // with its spaces, so it has to be given the same way each time.
  if (trim_white_space(passphrase).empty()) {
    return std::unexpected(CmdError::message("passphrase required"));
  }
  // The entry is needed later as well: check_database compares its last_opened with created_at to
  // tell whether a database should already exist.
  auto entry = vaults::get(paths, vault_id);
  if (!entry) return std::unexpected(entry.error());
  // Taken before the database is touched: two processes writing one vault would each build on
  // revisions the other is replacing.
  auto hold = hold_vault(paths, vault_id);
  // The claim is declared before the database, so on any early return below the connection closes
  // before the claim is let go.
  if (!hold) return std::unexpected(hold.error());
  // SQLite would make a new empty database in place of one that a sync tool emptied or removed.
  if (auto there = vaults::check_database(paths, *entry); !there) return std::unexpected(there.error());
  auto file = vaults::db_path(paths, vault_id);
  if (!file) return std::unexpected(file.error());
  auto db = store::Db::open(*file, passphrase);
  if (!db) return std::unexpected(db.error());
  // The salt is kept in the database itself, so the content key cannot be derived until the
  // passphrase has opened it.
  auto salt = store::get_or_create_user_salt(*db);
  if (!salt) return std::unexpected(salt.error());
  auto key = seal::derive_content_key(passphrase, *salt);
  if (!key) return std::unexpected(key.error());
  auto device_id = store::get_or_create_device_id(*db);
  if (!device_id) return std::unexpected(device_id.error());
  // Neither a mark nor a registry that cannot be written stops the unlock; the registry's time
  // still tells that the vault was opened.
  (void)vaults::mark_database_made(paths, vault_id);
  (void)vaults::mark_opened(paths, vault_id);
  // The values follow the member order of VaultSession. The opening number keeps its default of 0
  // until AppState::install sets it, and paths.env is held by reference, so it must outlive the
  // session.
  return VaultSession{paths.env, vault_id, std::move(*hold), std::move(*db), std::move(*key), std::move(*device_id)};
}

// The trimmed name is both tested and registered: "  Work " becomes "Work", and a name of spaces
// alone is refused before the registry is locked or a folder made.
CmdResult<vaults::VaultEntry> create_vault(const vaults::Paths& paths, const std::string& name,
                                           std::string_view kind) {
  const auto trimmed = trim_white_space(name);
  if (trimmed.empty()) return std::unexpected(CmdError::message("vault name required"));
  auto entry = vaults::create(paths, trimmed, kind);
  if (!entry) return std::unexpected(entry.error());
  return std::move(*entry);
}

}  // namespace

// Unlocking the vault that is already open works too, because hold_vault shares this process's
// claim instead of reporting the vault as in use.
CmdResult<void> unlock_with_passphrase(const vaults::Paths& paths, AppState& state,
                                       const std::string& vault_id, const std::string& passphrase) {
  auto session = open_session(paths, vault_id, passphrase);
  if (!session) return std::unexpected(session.error());
  state.install(std::move(*session));
  return {};
}

CmdResult<void> lock_vault(AppState& state) {
  state.close();
  return {};
}

// A keychain that fails and a keychain that holds nothing for this vault give different errors;
// only the second is no_quick_unlock.
CmdResult<void> quick_unlock(const vaults::Paths& paths, AppState& state, keychain::CredentialStore& store,
                             const std::string& vault_id) {
  auto remembered = keychain::load_passphrase(store, vault_id);
  if (!remembered) return std::unexpected(remembered.error());
  if (!*remembered) return std::unexpected(CmdError::no_quick_unlock());
  // The result is kept in a variable so that the wipe below runs after a failed unlock as well as
  // a successful one.
  auto result = unlock_with_passphrase(paths, state, vault_id, **remembered);
  wipe((*remembered)->data(), (*remembered)->size());
  return result;
}

// Finding out means loading the passphrase itself, hence the wipe. True says that one is stored,
// not that it still opens the vault.
CmdResult<bool> quick_unlock_available(keychain::CredentialStore& store, const std::string& vault_id) {
  auto remembered = keychain::load_passphrase(store, vault_id);
  if (!remembered) return std::unexpected(remembered.error());
  const bool available = remembered->has_value();
  if (available) wipe((*remembered)->data(), (*remembered)->size());
  return available;
}

// The passphrase is stored as given, without being tried on the vault; a wrong one shows up only
// when quick_unlock uses it.
CmdResult<void> save_quick_unlock(keychain::CredentialStore& store, const std::string& vault_id,
                                  const std::string& passphrase) {
  if (auto stored = keychain::store_passphrase(store, vault_id, passphrase); !stored) {
    return std::unexpected(stored.error());
  }
  return {};
}

CmdResult<void> clear_quick_unlock(keychain::CredentialStore& store, const std::string& vault_id) {
  if (auto cleared = keychain::clear_passphrase(store, vault_id); !cleared) {
    return std::unexpected(cleared.error());
  }
  return {};
}

// This can write as well as read: vaults::list moves a database of the earlier layout into a vault
// folder when the registry is empty, and rebuilds a registry that does not parse.
CmdResult<std::vector<vaults::VaultEntry>> vaults_list(const vaults::Paths& paths) {
  auto entries = vaults::list(paths);
  if (!entries) return std::unexpected(entries.error());
  return std::move(*entries);
}

CmdResult<vaults::VaultEntry> vaults_create_local(const vaults::Paths& paths, const std::string& name) {
  return create_vault(paths, name, "local");
}

CmdResult<vaults::VaultEntry> vaults_create_online(const vaults::Paths& paths, const std::string& name) {
  return create_vault(paths, name, "online");
}

// The length limit applies to the trimmed name, and an id that the registry does not list gives
// NotFound.
CmdResult<void> vaults_rename(const vaults::Paths& paths, const std::string& id, const std::string& name) {
  if (auto renamed = vaults::rename(paths, id, trim_white_space(name)); !renamed) {
    return std::unexpected(renamed.error());
  }
  return {};
}

CmdResult<void> vaults_delete(const vaults::Paths& paths, AppState& state, keychain::CredentialStore& store,
                              const std::string& id) {
  // Closes the session's connection before the database files are removed. The claim alone would
  // not hold the deletion back, since hold_vault shares it within this process. If the deletion
  // then fails, the vault stays closed.
  state.close_if_open(id);
  // The remembered passphrase goes with the vault, and only then: a refused delete keeps both.
  if (auto deleted = vaults::delete_vault(paths, id); !deleted) return std::unexpected(deleted.error());
  (void)keychain::clear_passphrase(store, id);
  // A keychain error does not turn a finished deletion into a failure. An id that is not in the
  // registry ends here too, so deleting twice succeeds.
  return {};
}

// Having no damaged list is an ordinary answer: a success that holds no path, not an error.
CmdResult<std::optional<std::string>> vaults_damaged_list(const vaults::Paths& paths) {
  auto kept = vaults::damaged_registry_kept(paths);
  if (!kept) return std::nullopt;
  return kept->string();
}

CmdResult<void> reveal_vault_dir(const vaults::Paths& paths, AppState& state, Env& env) {
  return with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    auto folder = paths.vault_dir(session.vault_id);
    if (!folder) return std::unexpected(folder.error());
    if (auto started = env.open(folder->string()); !started) {
      return std::unexpected(CmdError::message("open: " + started.error()));
    }
    return {};
  });
}

CmdResult<IdentityInfo> identity_info(AppState& state) {
  return with_open_vault(state, [&](VaultSession& session) -> CmdResult<IdentityInfo> {
    auto seed = open_identity_seed(session);
    if (!seed) return std::unexpected(seed.error());
    // An identity that was never set is no error; only a seed that cannot be read or used is.
    if (!*seed) return IdentityInfo{false, std::nullopt};
    auto key = identity::signing_key_from_seed((*seed)->view());
    if (!key) return std::unexpected(key.error());
    return IdentityInfo{true, identity::address(key->public_key())};
  });
}

CmdResult<std::string> identity_set_from_phrase(AppState& state, const std::string& mnemonic) {
  return with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::string> {
    auto seed_hex = recovery::passphrase_from_mnemonic(mnemonic, "");
    if (!seed_hex) return std::unexpected(seed_hex.error());
    auto seed = identity::hex_decode_seed(*seed_hex);
    // Wiped before the decoding result is looked at, so the hex text is cleared on the failure
    // path too.
    wipe(seed_hex->data(), seed_hex->size());
    if (!seed) return std::unexpected(seed.error());
    // The key is derived before anything is stored, so a seed that yields no key cannot replace
    // the one in the database.
    auto key = identity::signing_key_from_seed(seed->view());
    if (!key) return std::unexpected(key.error());
    auto sealed = seal::encrypt(session.key, seed->view(), seal::identity_seed_associated_data());
    if (!sealed) return std::unexpected(sealed.error());
    if (auto stored = store::set_identity_seed(session.db, *sealed); !stored) {
      return std::unexpected(stored.error());
    }
    return identity::address(key->public_key());
  });
}

CmdResult<void> identity_forget(AppState& state) {
  return with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    if (auto r = store::clear_identity_seed(session.db); !r) return std::unexpected(r.error());
    return {};
  });
}

CmdResult<std::string> generate_recovery_phrase() {
  auto phrase = recovery::generate_mnemonic();
  if (!phrase) return std::unexpected(phrase.error());
  return std::move(*phrase);
}

// The same conversion starts identity_set_from_phrase, but here the hex text is itself the result,
// so it goes to the caller instead of being decoded and wiped.
CmdResult<std::string> passphrase_from_recovery(const std::string& mnemonic) {
  auto seed_hex = recovery::passphrase_from_mnemonic(mnemonic, "");
  if (!seed_hex) return std::unexpected(seed_hex.error());
  return std::move(*seed_hex);
}

void to_json(nlohmann::ordered_json& out, const IdentityInfo& info) {
  // Both keys are written each time; without an identity this gives
  // {"configured":false,"solana_address":null}. The explicit ordered_json gives the two branches
  // of the conditional a common type.
  out = {{"configured", info.configured},
         {"solana_address",
          info.solana_address ? nlohmann::ordered_json(*info.solana_address) : nullptr}};
}

}  // namespace quorvel::vault
