/*
 * Reads and writes the JSON registry of vaults so that a write cut short leaves the old file or
 * the new one under its name, not half of one. Reading passes the raw bytes to decode_registry,
 * which accepts the whole text or nothing. Saving encodes first, writes a synced temporary file,
 * links a damaged registry aside, then renames and syncs the folder. No state is kept between
 * calls, so a read, change and write is protected by the lock from lock_registry, which the caller
 * holds across all three. Failures come back as VaultsError values, with system errors as
 * Kind::Io.
 */
#include "vault/vaults_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>

#include "common/private_dir.hpp"
#include "common/text.hpp"

namespace quorvel::vault::vaults {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Shared by entry_of, which requires each of these keys, and by the duplicate check in
// decode_registry. A key added here becomes mandatory, so registries written without it would
// count as unreadable.
constexpr std::string_view kEntryKeys[] = {"id", "name", "kind", "created_at", "last_opened"};

bool is_entry_key(std::string_view key) {
  return std::find(std::begin(kEntryKeys), std::end(kEntryKeys), key) != std::end(kEntryKeys);
}

// The parser stores a non-negative integer as unsigned, and is_number_integer is true for signed
// and unsigned alike, so the unsigned case has to come first. 9223372036854775807 passes,
// 9223372036854775808 gives none instead of wrapping to a negative time, and 5.0 gives none
// because it is a float.
std::optional<std::int64_t> integer_of(const json& value) {
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(unsigned_value);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<VaultEntry> entry_of(const json& value) {
  if (!value.is_object()) return std::nullopt;
  // Presence is checked before at(), which throws on a missing key; the type checks below do the
  // same for get(). A malformed entry therefore ends in none, not in an exception.
  for (std::string_view key : kEntryKeys) {
    if (!value.contains(key)) return std::nullopt;
  }
  const auto& id = value.at("id");
  const auto& name = value.at("name");
  const auto& kind = value.at("kind");
  if (!id.is_string() || !name.is_string() || !kind.is_string()) return std::nullopt;
  auto created_at = integer_of(value.at("created_at"));
  auto last_opened = integer_of(value.at("last_opened"));
  if (!created_at || !last_opened) return std::nullopt;
  return VaultEntry{id.get<std::string>(), name.get<std::string>(), kind.get<std::string>(), *created_at,
                    *last_opened};
}

enum class ReadOutcome { Read, Missing };

// The whole file, or Missing when there is none.
VaultsResult<ReadOutcome> read_file(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Any other failure, such as a denied permission, stays an error, so it cannot pass for a
    // registry that was never written.
    if (errno == ENOENT) return ReadOutcome::Missing;
    return std::unexpected(file::io_errno());
  }
  char buffer[8192];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      // Taken before close, which may overwrite errno.
      auto error = file::io_errno();
      ::close(fd);
      return std::unexpected(error);
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return ReadOutcome::Read;
}

// A new file of a unique name in `dir`, for this user alone (0600 whatever the umask), holding
// `bytes` on disk when this returns.
VaultsResult<std::filesystem::path> write_temp_file_synced(const std::filesystem::path& dir,
                                                          std::string_view bytes) {
  std::string name = (dir / (std::string(kRegistryTempPrefix) + "-XXXXXX")).string();
  // mkostemp replaces the X's in place, so from here on `name` is the real path that the failure
  // branches unlink.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(file::io_errno());
  auto fail = [&] {
    auto error = file::io_errno();
    ::close(fd);
    ::unlink(name.c_str());
    return std::unexpected(error);
  };
  if (::fchmod(fd, 0600) != 0) return fail();
  std::size_t written = 0;
  // A write may accept fewer bytes than offered: if 4096 of 10000 go through, the next round
  // starts at offset 4096 with 5904 left.
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    written += static_cast<std::size_t>(put);
  }
  // The contents must be on disk before the caller renames the file, or a crash could leave the
  // registry's name on incomplete data.
  if (::fsync(fd) != 0) return fail();
  // fail() would close a second time. On Linux the descriptor is released even when close reports
  // an error, and its number may already belong to another thread's file.
  if (::close(fd) != 0) {
    auto error = file::io_errno();
    ::unlink(name.c_str());
    return std::unexpected(error);
  }
  return std::filesystem::path(std::move(name));
}

// What writes cut short by a crash left behind; only ever called under the registry's lock, when
// no other write is under way.
void remove_stray_temp_files(const std::filesystem::path& dir) {
  // Best effort: a folder that cannot be listed or a file that cannot be removed does not stop the
  // save. The prefix does not match "vaults.json", its lock file or the copies kept as
  // "vaults.json.unreadable-".
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with(kRegistryTempPrefix)) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

VaultsResult<void> create_data_dir(const std::filesystem::path& data_dir) {
  if (auto failed = create_private_folder(data_dir)) return std::unexpected(file::io_error(failed));
  return {};
}

// An existing registry that does not parse is someone's data: it gets a name of its own (a hard
// link, so "vaults.json" never goes missing) before the new registry replaces it.
VaultsResult<std::optional<std::filesystem::path>> keep_unreadable_aside(const std::filesystem::path& data_dir,
                                                                         std::int64_t now_ms) {
  const auto registry = data_dir / kRegistryFile;
  std::string text;
  auto read = read_file(registry, text);
  if (!read) return std::unexpected(read.error());
  if (*read == ReadOutcome::Missing || decode_registry(text)) return std::nullopt;

  // With now_ms 1700 the names tried are "vaults.json.unreadable-1700", then "-1700-1" and so on
  // up to "-1700-99".
  const std::string stem = std::string(kRegistryFile) + ".unreadable-" + std::to_string(now_ms);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto aside = data_dir / (attempt == 0 ? stem : stem + "-" + std::to_string(attempt));
    // link fails on an existing name where a rename would replace it, so a copy kept earlier
    // survives. Both names then refer to the same file, and the later rename detaches just
    // "vaults.json" from it.
    if (::link(registry.c_str(), aside.c_str()) == 0) {
      // The second name has to be durable before the caller replaces the first, or a crash could
      // lose the damaged text.
      if (auto synced = file::sync_directory(data_dir); !synced) return std::unexpected(synced.error());
      return aside;
    }
    if (errno != EEXIST) return std::unexpected(file::io_errno());
  }
  return std::unexpected(file::io_error(std::make_error_code(std::errc::file_exists)));
}

}  // namespace

std::string VaultsError::message() const {
  switch (kind) {
    case Kind::Io:
      return "io: " + detail;
    case Kind::Json:
      return "json: " + detail;
    case Kind::NotFound:
      return "not found";
    case Kind::InvalidId:
      return "invalid vault id";
    case Kind::NameTooLong:
      return "name too long (at most " + std::to_string(kMaxNameLength) + " characters)";
    case Kind::InUse:
      return "vault is open in another Quorvel window";
    case Kind::DatabaseMissing:
      return "database file missing: " + detail;
    case Kind::DatabaseEmpty:
      return "database file empty: " + detail;
    case Kind::InVaultFolders:
      return "export target lies in the vault folders: " + detail;
  }
  return "io: " + detail;
}

namespace file {

VaultsError io_error(std::error_code error) { return {VaultsError::Kind::Io, error.message()}; }

// Call this directly after the failing call, since later library calls may change errno.
VaultsError io_errno() { return io_error(std::error_code(errno, std::generic_category())); }

std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return ec;
}

// Keeps three outcomes apart: no file gives an empty registry, damaged text gives `unreadable`
// with the bytes for recovery, and a failed read gives an error. A file of zero bytes counts as
// damaged, not as missing.
VaultsResult<RegistryRead> read_registry(const std::filesystem::path& data_dir) {
  if (auto created = create_data_dir(data_dir); !created) return std::unexpected(created.error());
  std::string text;
  auto read = read_file(data_dir / kRegistryFile, text);
  if (!read) return std::unexpected(read.error());
  if (*read == ReadOutcome::Missing) return RegistryRead{};
  auto registry = decode_registry(text);
  if (!registry) return RegistryRead{{}, true, std::move(text)};
  return RegistryRead{std::move(*registry), false, {}};
}

VaultsResult<void> sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_errno());
  const int synced = ::fsync(fd);
  auto error = synced != 0 ? std::optional(io_errno()) : std::nullopt;
  ::close(fd);
  if (error) return std::unexpected(*error);
  return {};
}

}  // namespace file

// ordered_json keeps insertion order, so this sequence fixes the key order in the file as well as
// in the returned record.
nlohmann::ordered_json entry_json(const VaultEntry& entry) {
  ordered_json object = ordered_json::object();
  object["id"] = entry.id;
  object["name"] = entry.name;
  object["kind"] = entry.kind;
  object["created_at"] = entry.created_at;
  object["last_opened"] = entry.last_opened;
  return object;
}

VaultsResult<std::string> encode_registry(const Registry& registry) {
  ordered_json vaults = ordered_json::array();
  for (const auto& entry : registry.vaults) vaults.push_back(entry_json(entry));
  ordered_json document = ordered_json::object();
  document["vaults"] = std::move(vaults);
  try {
    // Strict handling throws on text that is not UTF-8, such as a name with a lone 0xFF byte.
    // Saving encodes before it writes, so such a name leaves the existing registry untouched.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::strict);
  } catch (const ordered_json::exception& error) {
    return std::unexpected(VaultsError{VaultsError::Kind::Json, error.what()});
  }
}

std::optional<Registry> decode_registry(std::string_view text) {
  // The DOM keeps only the last of two equal keys, so duplicates of the keys we read are caught
  // while parsing. Each frame is an open object or array and the last key seen in it.
  struct Frame {
    bool object;
    // Filled for the watched keys alone, so an unknown key may repeat.
    std::set<std::string> keys;
    std::string key;
  };
  std::vector<Frame> frames;
  bool duplicate = false;
  auto callback = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        frames.push_back({true, {}, {}});
        break;
      case json::parse_event_t::array_start:
        frames.push_back({false, {}, {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case json::parse_event_t::key: {
        Frame& frame = frames.back();
        frame.key = parsed.get<std::string>();
        // Depth tells where a key belongs. In {"vaults":[{"id":"a","id":"b"}]} the document is
        // frame 1, the array frame 2 and the entry frame 3; the second "id" fails to insert and
        // sets `duplicate`. An "id" nested deeper inside an entry is at frame 4 or beyond and is
        // not watched.
        const bool top = frames.size() == 1 && frame.key == "vaults";
        const bool entry = frames.size() == 3 && frames[0].key == "vaults" && !frames[1].object &&
                           is_entry_key(frame.key);
        if ((top || entry) && !frame.keys.insert(frame.key).second) duplicate = true;
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    return true;
  };
  // The final false turns exceptions off: bad syntax yields a discarded value, which the next line
  // tests.
  const json document = json::parse(text.begin(), text.end(), callback, false);
  if (document.is_discarded() || duplicate || !document.is_object()) return std::nullopt;
  const auto vaults = document.find("vaults");
  if (vaults == document.end() || !vaults->is_array()) return std::nullopt;
  Registry registry;
  for (const auto& value : *vaults) {
    auto entry = entry_of(value);
    // One bad entry rejects the whole registry; skipping it would let the next save drop that
    // vault unnoticed.
    if (!entry) return std::nullopt;
    registry.vaults.push_back(std::move(*entry));
  }
  return registry;
}

VaultsResult<Registry> load_registry(const std::filesystem::path& data_dir) {
  auto read = file::read_registry(data_dir);
  if (!read) return std::unexpected(read.error());
  // The `unreadable` flag and the damaged text are dropped here. Code that must tell damage from
  // an empty list uses file::read_registry.
  return std::move(read->registry);
}

VaultsResult<void> save_registry(const Paths& paths, const Registry& registry) {
  auto saved = file::save_registry_renaming(paths, registry, file::rename_file);
  if (!saved) return std::unexpected(saved.error());
  return {};
}

namespace file {

VaultsResult<std::optional<std::filesystem::path>> save_registry_renaming(const Paths& paths, const Registry& registry,
                                                                          const detail::RenameFile& rename_file) {
  const auto& data_dir = paths.data_dir;
  if (auto created = create_data_dir(data_dir); !created) return std::unexpected(created.error());
  auto bytes = encode_registry(registry);
  if (!bytes) return std::unexpected(bytes.error());
  // Has to precede the new temporary file, whose name carries the same prefix and would be removed
  // too.
  remove_stray_temp_files(data_dir);
  auto temp = write_temp_file_synced(data_dir, *bytes);
  if (!temp) return std::unexpected(temp.error());
  auto discard_temp = [&](VaultsError error) -> VaultsResult<std::optional<std::filesystem::path>> {
    ::unlink(temp->c_str());
    return std::unexpected(std::move(error));
  };
  auto kept = keep_unreadable_aside(data_dir, paths.env.now_ms());
  if (!kept) return discard_temp(kept.error());
  // If this fails, the old registry is still in place and a copy linked aside stays.
  if (auto failed = rename_file(*temp, data_dir / kRegistryFile)) return discard_temp(io_error(failed));
  // The temporary name is gone after the rename, so there is nothing to discard. An error here
  // means the new registry is in place but may not survive a power loss.
  if (auto synced = sync_directory(data_dir); !synced) return std::unexpected(synced.error());
  return std::move(*kept);
}

}  // namespace file

VaultsResult<FileLock> lock_registry(const std::filesystem::path& data_dir) {
  // The lock file lies in this folder, so the folder has to exist first.
  if (auto created = create_data_dir(data_dir); !created) return std::unexpected(created.error());
  auto lock = FileLock::take(data_dir / kRegistryLockFile, FileLock::Wait::UntilFree);
  if (!lock) return std::unexpected(file::io_error(lock.error()));
  return std::move(*lock);
}

}  // namespace quorvel::vault::vaults
