#include "vault/vaults.hpp"

#include <algorithm>

#include "common/private_dir.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"
#include "vault/registry_recovery.hpp"
#include "vault/vault_hold.hpp"
#include "vault/vaults_file.hpp"

namespace quorvel::vault::vaults {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAdoptedName = "My Vault";
constexpr std::string_view kAdoptedKind = "local";
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};
// A vault folder on its way out is moved to this name first (beside the vault folders, never a
// vault id), so that nothing opens the vault under its own name while it is removed.
constexpr std::string_view kRemovalPrefix = ".removing-";

VaultsError not_found() { return {VaultsError::Kind::NotFound, {}}; }

bool name_too_long(std::string_view name) { return code_point_count(name) > kMaxNameLength; }

bool exists_here(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

VaultEntry* find_entry(Registry& registry, std::string_view id) {
  auto found = std::find_if(registry.vaults.begin(), registry.vaults.end(),
                            [&](const VaultEntry& entry) { return entry.id == id; });
  return found == registry.vaults.end() ? nullptr : &*found;
}

// Moves the database of the earlier layout and its companions into a new vault folder and
// registers it. Any failure puts back what was moved: a WAL left behind would hold committed
// transactions that the moved database no longer sees.
VaultsResult<void> adopt_legacy_database(const Paths& paths, Registry registry,
                                         const detail::RenameFile& rename_file) {
  const std::string id = new_uuid();
  auto folder = paths.vault_dir(id);
  if (!folder) return std::unexpected(folder.error());
  if (auto failed = create_private_folder(*folder)) return std::unexpected(file::io_error(failed));

  std::vector<std::pair<fs::path, fs::path>> moved;
  auto roll_back = [&](VaultsError error) -> VaultsResult<void> {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      if (rename_file(it->second, it->first)) return std::unexpected(error);  // leave the rest in place
    }
    std::error_code ignored;
    fs::remove(*folder, ignored);  // only while empty
    (void)file::sync_directory(paths.data_dir);
    return std::unexpected(error);
  };

  std::vector<std::string> names = {std::string(kDatabaseFile)};
  for (std::string_view suffix : kCompanionSuffixes) {
    std::string name = std::string(kDatabaseFile) + std::string(suffix);
    if (exists_here(paths.data_dir / name)) names.push_back(std::move(name));
  }
  for (const auto& name : names) {
    const fs::path from = paths.data_dir / name, to = *folder / name;
    if (auto failed = rename_file(from, to)) return roll_back(file::io_error(failed));
    moved.emplace_back(from, to);
  }
  if (auto synced = file::sync_directory(*folder); !synced) return roll_back(synced.error());
  if (auto synced = file::sync_directory(paths.data_dir); !synced) return roll_back(synced.error());

  const std::int64_t now = paths.env.now_ms();
  registry.vaults.push_back({id, std::string(kAdoptedName), std::string(kAdoptedKind), now, now});
  if (auto saved = file::save_registry_renaming(paths, registry, rename_file); !saved) return roll_back(saved.error());
  return {};
}

// Under the registry's lock: the registry, found again from the vault folders when it does not
// read.
VaultsResult<Registry> load_locked(const Paths& paths, const detail::RenameFile& rename_file = file::rename_file) {
  auto read = file::read_registry(paths.data_dir);
  if (!read) return std::unexpected(read.error());
  if (!read->unreadable) return std::move(read->registry);
  return recovery::recover_registry(paths, read->damaged_text, rename_file);
}

// For a reader: the registry's lock is taken only when the file has to be found again.
VaultsResult<Registry> load_readable(const Paths& paths) {
  auto read = file::read_registry(paths.data_dir);
  if (!read) return std::unexpected(read.error());
  if (!read->unreadable) return std::move(read->registry);
  auto lock = lock_registry(paths.data_dir);
  if (!lock) return std::unexpected(lock.error());
  return load_locked(paths);
}

// What deletions cut short left behind; only ever called under the registry's lock.
void remove_stray_removals(const Paths& paths) {
  std::error_code ec;
  for (fs::directory_iterator it(paths.vaults_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(kRemovalPrefix)) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

bool is_plain_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

VaultsResult<fs::path> Paths::vault_dir(std::string_view id) const {
  if (!is_plain_id(id)) return std::unexpected(VaultsError{VaultsError::Kind::InvalidId, {}});
  return vaults_dir() / fs::path(std::string(id));
}

VaultsResult<fs::path> Paths::vault_db(std::string_view id) const {
  auto folder = vault_dir(id);
  if (!folder) return std::unexpected(folder.error());
  return *folder / kDatabaseFile;
}

namespace detail {

VaultsResult<std::vector<VaultEntry>> list_with(const Paths& paths, const RenameFile& rename_file) {
  if (exists_here(paths.data_dir / kDatabaseFile)) {
    auto lock = lock_registry(paths.data_dir);
    if (!lock) return std::unexpected(lock.error());
    // An unreadable registry is found again from the vault folders first: it may well list vaults.
    auto registry = load_locked(paths, rename_file);
    if (!registry) return std::unexpected(registry.error());
    if (registry->vaults.empty()) {
      if (auto adopted = adopt_legacy_database(paths, std::move(*registry), rename_file); !adopted) {
        return std::unexpected(adopted.error());
      }
    }
  }
  auto registry = load_readable(paths);
  if (!registry) return std::unexpected(registry.error());
  return std::move(registry->vaults);
}

}  // namespace detail

VaultsResult<std::vector<VaultEntry>> list(const Paths& paths) { return detail::list_with(paths, file::rename_file); }

VaultsResult<VaultEntry> get(const Paths& paths, std::string_view id) {
  auto registry = load_readable(paths);
  if (!registry) return std::unexpected(registry.error());
  const VaultEntry* entry = find_entry(*registry, id);
  if (!entry) return std::unexpected(not_found());
  return *entry;
}

VaultsResult<VaultEntry> create(const Paths& paths, std::string_view name, std::string_view kind) {
  if (name_too_long(name)) return std::unexpected(VaultsError{VaultsError::Kind::NameTooLong, {}});
  auto lock = lock_registry(paths.data_dir);
  if (!lock) return std::unexpected(lock.error());
  auto registry = load_locked(paths);
  if (!registry) return std::unexpected(registry.error());
  const std::string id = new_uuid();
  auto folder = paths.vault_dir(id);
  if (!folder) return std::unexpected(folder.error());
  if (auto failed = create_private_folder(*folder)) return std::unexpected(file::io_error(failed));
  const std::int64_t now = paths.env.now_ms();
  VaultEntry entry{id, std::string(name), std::string(kind), now, now};
  registry->vaults.push_back(entry);
  if (auto saved = save_registry(paths, *registry); !saved) return std::unexpected(saved.error());
  return entry;
}

VaultsResult<void> rename(const Paths& paths, std::string_view id, std::string_view name) {
  if (name_too_long(name)) return std::unexpected(VaultsError{VaultsError::Kind::NameTooLong, {}});
  auto lock = lock_registry(paths.data_dir);
  if (!lock) return std::unexpected(lock.error());
  auto registry = load_locked(paths);
  if (!registry) return std::unexpected(registry.error());
  VaultEntry* entry = find_entry(*registry, id);
  if (!entry) return std::unexpected(not_found());
  entry->name = name;
  return save_registry(paths, *registry);
}

VaultsResult<void> mark_opened(const Paths& paths, std::string_view id) {
  auto lock = lock_registry(paths.data_dir);
  if (!lock) return std::unexpected(lock.error());
  auto registry = load_locked(paths);
  if (!registry) return std::unexpected(registry.error());
  VaultEntry* entry = find_entry(*registry, id);
  if (!entry) return {};
  entry->last_opened = paths.env.now_ms();
  return save_registry(paths, *registry);
}

namespace detail {

VaultsResult<void> delete_vault_with(const Paths& paths, std::string_view id, const RemoveTree& remove_tree) {
  auto lock = lock_registry(paths.data_dir);
  if (!lock) return std::unexpected(lock.error());
  auto registry = load_locked(paths);
  if (!registry) return std::unexpected(registry.error());
  if (!find_entry(*registry, id)) return {};
  // A hand-edited entry with the id ".." must not remove the whole data directory.
  auto folder = paths.vault_dir(id);
  if (!folder) return std::unexpected(folder.error());
  remove_stray_removals(paths);
  if (exists_here(*folder)) {
    // Held until the folder has left its name: the removal takes the lock file too, and an
    // opening that came in between would make a database in a folder on its way out.
    auto held = hold_vault(paths, id);
    if (!held) return std::unexpected(held.error());
    const fs::path removing = paths.vaults_dir() / (std::string(kRemovalPrefix) + std::string(id));
    if (auto failed = file::rename_file(*folder, removing)) return std::unexpected(file::io_error(failed));
    if (auto synced = file::sync_directory(paths.vaults_dir()); !synced) return std::unexpected(synced.error());
    if (auto failed = remove_tree(removing)) return std::unexpected(file::io_error(failed));
  }
  std::erase_if(registry->vaults, [&](const VaultEntry& entry) { return entry.id == id; });
  return save_registry(paths, *registry);
}

}  // namespace detail

VaultsResult<void> delete_vault(const Paths& paths, std::string_view id) {
  return detail::delete_vault_with(paths, id, [](const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    return ec;
  });
}

VaultsResult<fs::path> db_path(const Paths& paths, std::string_view id) { return paths.vault_db(id); }

}  // namespace quorvel::vault::vaults
