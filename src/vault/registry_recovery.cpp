/*
 * Rebuilds a registry from two sources: the vault folders on disk decide which vaults exist, and
 * the damaged text supplies names and kinds where they can still be read. Entries from the text
 * come first, in their order; folders it does not mention follow with default values. The new
 * registry is then saved, and the path of the kept damaged file, if there is one, is remembered
 * for the rest of the process.
 */
#include "vault/registry_recovery.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <regex>
#include <set>

#include "vault/vaults_file.hpp"

namespace quorvel::vault::vaults {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecoveredName = "Recovered vault";
constexpr std::string_view kRecoveredKind = "local";

// What a damaged registry still tells of one entry.
struct Salvaged {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> kind;
};

// The string value of `key` in one object's text, if it is there whole.
std::optional<std::string> string_member(const std::string& object, std::string_view key) {
  // The quotes around the key keep "id" from matching the end of a longer key. The captured value
  // includes its own quotes, so the JSON parser can resolve its escapes; a string cut off before
  // its closing quote does not match.
  const std::regex pattern("\"" + std::string(key) + R"("\s*:\s*("(?:[^"\\]|\\.)*"))");
  std::smatch match;
  if (!std::regex_search(object, match, pattern)) return std::nullopt;
  const auto value = nlohmann::json::parse(match[1].str(), nullptr, false);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

// The entries in text order, each object's text read up to its closing brace or the text's end.
std::vector<Salvaged> salvage(std::string_view text) {
  std::vector<Salvaged> found;
  // Each opening brace starts a piece. In {"vaults":[{"id":"a"},{"id":"b" the first piece has no
  // id and is skipped, the second is cut at its closing brace and gives a, and the third runs to
  // the end of the text and gives b.
  std::size_t at = text.find('{');
  while (at != std::string_view::npos) {
    const std::size_t next = text.find('{', at + 1);
    std::string object(text.substr(at + 1, (next == std::string_view::npos ? text.size() : next) - at - 1));
    object = object.substr(0, object.find('}'));
    if (auto id = string_member(object, "id")) {
      found.push_back({std::move(*id), string_member(object, "name"), string_member(object, "kind")});
    }
    at = next;
  }
  return found;
}

bool holds_a_database(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(folder / kDatabaseFile, ec) || fs::exists(folder / kOpenedMarkFile, ec);
}

// The vault folders (never a link) that hold a database or held one, by name.
std::set<std::string> vault_folders(const Paths& paths) {
  std::set<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(paths.vaults_dir(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // A separate error code, so that one unreadable entry does not end the loop, whose condition
    // tests ec.
    std::error_code type_ec;
    // is_directory follows links, so a link to a folder needs the test of its own.
    if (!is_plain_id(name) || name.starts_with('.') || !it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    if (holds_a_database(it->path())) ids.insert(name);
  }
  return ids;
}

struct KeptCopies {
  std::mutex mutex;
  std::map<fs::path, fs::path> by_data_dir;
};

KeptCopies& kept_copies() {
  static KeptCopies instance;
  return instance;
}

}  // namespace

namespace recovery {

VaultsResult<Registry> recover_registry(const Paths& paths, std::string_view damaged_text,
                                        const detail::RenameFile& rename_file) {
  std::set<std::string> left = vault_folders(paths);
  const std::int64_t now = paths.env.now_ms();
  Registry registry;
  auto add = [&](const std::string& id, std::string name, std::string kind) {
    // Erasing doubles as the test: an id without a folder, or one already added, is not in the
    // set. With folders a and b and a text naming a, a and c, a is added once, c is dropped and b
    // is left for the last loop.
    if (left.erase(id) == 0) return;
    if (kind != "local" && kind != "online") kind = kRecoveredKind;
    registry.vaults.push_back({id, std::move(name), std::move(kind), now, now});
  };
  for (auto& entry : salvage(damaged_text)) {
    add(entry.id, entry.name.value_or(std::string(kRecoveredName)), entry.kind.value_or(std::string(kRecoveredKind)));
  }
  // The loop walks a copy, because add erases from the set itself.
  for (const std::string& id : std::set<std::string>(left)) add(id, std::string(kRecoveredName), std::string(kRecoveredKind));

  auto kept = file::save_registry_renaming(paths, registry, rename_file);
  if (!kept) return std::unexpected(kept.error());
  // Recorded only after the save succeeded; a later kept copy for the same data folder replaces
  // this path.
  if (*kept) {
    KeptCopies& copies = kept_copies();
    std::lock_guard lock(copies.mutex);
    copies.by_data_dir[paths.data_dir] = **kept;
  }
  return registry;
}

}  // namespace recovery

std::optional<fs::path> damaged_registry_kept(const Paths& paths) {
  KeptCopies& copies = kept_copies();
  std::lock_guard lock(copies.mutex);
  auto found = copies.by_data_dir.find(paths.data_dir);
  if (found == copies.by_data_dir.end()) return std::nullopt;
  return found->second;
}

}  // namespace quorvel::vault::vaults
