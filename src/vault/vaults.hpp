#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/env.hpp"
#include "common/file_lock.hpp"
#include "common/result.hpp"

namespace quorvel::vault::vaults {

struct VaultEntry {
  std::string id;
  std::string name;
  std::string kind;  // "local" or "online"; never interpreted here
  std::int64_t created_at = 0;
  std::int64_t last_opened = 0;

  bool operator==(const VaultEntry&) const = default;
};

// The vaults of this installation, in creation order.
struct Registry {
  std::vector<VaultEntry> vaults;
};

struct VaultsError {
  enum class Kind { Io, Json, NotFound, InvalidId, NameTooLong, InUse, DatabaseMissing, DatabaseEmpty, InVaultFolders };
  Kind kind;
  std::string detail;  // the system's or the encoder's message, or the path concerned

  std::string message() const;
};

template <class T>
using VaultsResult = Result<T, VaultsError>;

inline constexpr std::string_view kRegistryFile = "vaults.json";
// The prefix of the temporary files a registry write goes through, one unique name per write.
inline constexpr std::string_view kRegistryTempPrefix = "vaults.json.tmp";
// Held by whoever reads, changes and writes the registry.
inline constexpr std::string_view kRegistryLockFile = "vaults.json.lock";
inline constexpr std::string_view kVaultsFolder = "vaults";
inline constexpr std::string_view kDatabaseFile = "vault.sqlite";
// Beside the database: held by the one process that has the vault open.
inline constexpr std::string_view kVaultLockFile = "vault.lock";
// Beside the database from its first opening on: the vault has had a database, so a missing or
// empty one is a loss, never a vault still to be made.
inline constexpr std::string_view kOpenedMarkFile = "vault.opened";

// The application data directory and the places under it, and the system whose clock dates the
// registry's entries.
struct Paths {
  std::filesystem::path data_dir;
  Env& env;

  std::filesystem::path registry() const { return data_dir / kRegistryFile; }
  std::filesystem::path vaults_dir() const { return data_dir / kVaultsFolder; }
  // Refuses an id that is not a plain folder name.
  VaultsResult<std::filesystem::path> vault_dir(std::string_view id) const;
  VaultsResult<std::filesystem::path> vault_db(std::string_view id) const;
};

// An id that can name a folder of its own: not empty, not "." or "..", no "/" and no NUL.
bool is_plain_id(std::string_view id);

// A missing or unparsable file reads as an empty registry. The operations below never take an
// unparsable file for an empty list: under the registry's lock they keep it aside and list the
// vault folders that hold a database again, with the names and kinds the damaged text still
// gives ("Recovered vault" and "local" otherwise), in the order it gives them.
VaultsResult<Registry> load_registry(const std::filesystem::path& data_dir);
// Replaces the file through a temporary file of a unique name ("vaults.json.tmp-XXXXXX"), flushed
// to disk before and after the rename, and removes the temporary files that writes cut short left
// behind. An existing file that does not parse is kept aside as "vaults.json.unreadable-<ms>"
// first. The caller holds the registry's lock (`lock_registry`).
VaultsResult<void> save_registry(const Paths& paths, const Registry& registry);
// The lock of the registry's read, change and write, waited for when another process holds it.
VaultsResult<FileLock> lock_registry(const std::filesystem::path& data_dir);

// The file's exact bytes: pretty-printed with two blanks per level, no final line break.
VaultsResult<std::string> encode_registry(const Registry& registry);
// None when the text is not a registry: not JSON, an entry key missing or given twice, a value of
// the wrong kind, a time that is not a 64-bit integer. Other keys are skipped.
std::optional<Registry> decode_registry(std::string_view text);
// The record of one vault as commands return it.
nlohmann::ordered_json entry_json(const VaultEntry& entry);

// Adopts a "vault.sqlite" of the earlier single-vault layout first, when the registry is empty.
VaultsResult<std::vector<VaultEntry>> list(const Paths& paths);
VaultsResult<VaultEntry> get(const Paths& paths, std::string_view id);
// Makes the vault's folder and entry; the database comes with the first opening. A name longer
// than kMaxNameLength code points is refused here and by `rename`.
VaultsResult<VaultEntry> create(const Paths& paths, std::string_view name, std::string_view kind);
VaultsResult<void> rename(const Paths& paths, std::string_view id, std::string_view name);
// Removes the folder with everything in it, then the entry; an unknown id changes nothing. A vault
// that another process has open is left as it is (Kind::InUse).
VaultsResult<void> delete_vault(const Paths& paths, std::string_view id);
// An unknown id is no error and writes nothing.
VaultsResult<void> mark_opened(const Paths& paths, std::string_view id);
VaultsResult<std::filesystem::path> db_path(const Paths& paths, std::string_view id);

// Where this process kept the damaged registry it found the vaults again from, if it did.
std::optional<std::filesystem::path> damaged_registry_kept(const Paths& paths);

// Only a vault never opened is made by its opening: once it has been opened (its mark, or a
// `last_opened` of its own), a missing or empty database file is an error naming the file. A
// vault whose folder is gone is not found. Called while the vault is held.
VaultsResult<void> check_database(const Paths& paths, const VaultEntry& entry);
// Marks the vault as opened once its database is there.
VaultsResult<void> mark_database_made(const Paths& paths, std::string_view id);

// Refuses an export target inside the application's data folder, where the vaults, their
// databases and the registry lie, however the path reaches it (links included).
VaultsResult<void> refuse_vault_folders(const std::filesystem::path& data_dir, const std::filesystem::path& target);

namespace detail {

using RenameFile = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;

// `list` with the rename used for the adoption and its registry write, so tests can make one
// move fail.
VaultsResult<std::vector<VaultEntry>> list_with(const Paths& paths, const RenameFile& rename_file);

using RemoveTree = std::function<std::error_code(const std::filesystem::path&)>;

// `delete_vault` with the removal of the vault's files, so tests can act in its midst.
VaultsResult<void> delete_vault_with(const Paths& paths, std::string_view id, const RemoveTree& remove_tree);

}  // namespace detail

}  // namespace quorvel::vault::vaults
