#include "exchange/folder_export.hpp"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "exchange/folder_fd.hpp"
#include "exchange/front_matter.hpp"
#include "exchange/layout.hpp"
#include "exchange/names.hpp"
#include "exchange/stale_writes.hpp"
#include "notes/note_store.hpp"
#include "store/folders.hpp"
#include "store/notes.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::exchange {
namespace {

// An operating-system failure at `place` below the target ("" for the target itself), named
// with the path the user would look at.
CmdError io_error(int code, const std::string& target_dir, std::string_view place = {}) {
  const std::string path = place.empty() ? target_dir : (std::filesystem::path(target_dir) / place).string();
  return CmdError::io_at(error_text(code), path);
}

std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > pos) parts.emplace_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

std::string join_components(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return joined;
}

// Open folder descriptors by folder path, so that notes of one folder share one. Each folder is
// rid of temporary files a killed run left in it when first opened (the target itself before the
// export writes anything), and only then: later, one of this export's own may be under way.
class FolderCache {
 public:
  FolderCache(int root, const std::string& target_dir) : root_(root), target_dir_(target_dir) {
    remove_stale_writes(root);
    swept_.insert("");
  }

  // The folder at `path` below the target, made with what is missing above it; a failure names
  // the folder that could not be made or entered.
  CmdResult<int> folder(const std::string& path) {
    if (auto found = open_.find(path); found != open_.end()) return found->second.get();
    const int first = ::fcntl(root_, F_DUPFD_CLOEXEC, 0);
    if (first < 0) return std::unexpected(io_error(errno, target_dir_));
    Fd current(first);
    std::string reached;
    for (const auto& name : path_components(path)) {
      reached += reached.empty() ? name : "/" + name;
      auto next = open_or_make_folder_at(current.get(), name);
      if (!next) return std::unexpected(io_error(next.error(), target_dir_, reached));
      current = std::move(*next);
    }
    if (swept_.insert(path).second) remove_stale_writes(current.get());
    // A vault of many folders must not run out of descriptors.
    if (open_.size() >= 64) open_.clear();
    return open_.emplace(path, std::move(current)).first->second.get();
  }

 private:
  int root_;
  const std::string& target_dir_;
  std::unordered_map<std::string, Fd> open_;
  std::unordered_set<std::string> swept_;
};

// The file name of a note inside its folder, unique within this export.
std::string unique_file_name(const std::string& folder_key, const std::string& name,
                             const std::string& id, std::unordered_set<std::string>& taken) {
  const auto claim = [&](const std::string& candidate) {
    return taken.insert(folder_key + "/" + candidate).second;
  };
  const std::string plain = name + std::string(kNoteExtension);
  if (claim(plain)) return plain;
  std::string id_part(id.substr(0, 8));
  for (char& c : id_part) {
    if (c == '/' || c == '\\' || c == '\0') c = '-';
  }
  const std::string with_id = name + "-" + id_part + std::string(kNoteExtension);
  if (claim(with_id)) return with_id;
  for (int n = 2;; ++n) {
    const std::string numbered =
        name + "-" + id_part + "-" + std::to_string(n) + std::string(kNoteExtension);
    if (claim(numbered)) return numbered;
  }
}

std::string json_string(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One member of the manifest as pretty-printed JSON with two-space indents, the same text
// nlohmann::json::dump(2) gives for it.
std::string manifest_member(bool first, std::string_view id, std::int64_t file_mtime, std::string_view path,
                            std::int64_t updated_at) {
  return fmt::format("{}\n  {}: {{\n    \"file_mtime_at_export\": {},\n    \"file_path\": {},\n"
                     "    \"vault_updated_at_at_export\": {}\n  }}",
                     first ? "" : ",", json_string(id), file_mtime, json_string(path), updated_at);
}

CmdResult<ExportSummary> export_open_vault(vault::VaultSession& session, const std::string& target_dir) {
  std::error_code made;
  std::filesystem::create_directories(target_dir, made);
  if (made) return std::unexpected(CmdError::io_at(made.message(), target_dir));
  auto target = open_chosen_folder(target_dir);
  if (!target) return std::unexpected(io_error(target.error(), target_dir));

  auto folder_rows = store::list_folders(session.db);
  if (!folder_rows) return std::unexpected(folder_rows.error());
  FolderTable folders;
  for (auto& row : *folder_rows) folders[row.id] = {std::move(row.name), std::move(row.parent_id)};

  FolderCache cache(target->get(), target_dir);
  ExportSummary summary{0, 0, target_dir};
  // Paths taken in this export, as "<folder>/<name>": folder directories first, so that a note
  // named like a directory beside it (a folder "X.md") gets a name of its own too.
  std::unordered_set<std::string> taken;
  std::unordered_map<std::string, std::string> path_of_folder;
  for (const auto& row : *folder_rows) {
    std::string path = folder_path(row.id, folders);
    if (path.empty()) continue;
    auto components = path_components(path);
    auto made_folder = cache.folder(join_components(components));
    if (!made_folder) return std::unexpected(made_folder.error());
    const std::string last = components.back();
    components.pop_back();
    taken.insert(join_components(components) + "/" + last);
    ++summary.written_folders;
    path_of_folder.emplace(row.id, std::move(path));
  }
  folder_rows->clear();

  auto notes = store::list_notes(session.db, std::nullopt);
  if (!notes) return std::unexpected(notes.error());

  // Baselines are written beside the note files; a baseline folder that cannot be made fails
  // the export only after the notes and the manifest are written.
  auto baseline = open_or_make_folder_at(target->get(), std::string(kBaselineFolder));
  if (baseline) remove_stale_writes(baseline->get());

  // The manifest goes out entry by entry as the notes are written, so a large vault's manifest
  // is never held whole.
  auto manifest = ReplacingFile::create(target->get(), std::string(kManifestName));
  if (!manifest) return std::unexpected(io_error(manifest.error(), target_dir, kManifestName));
  std::optional<int> manifest_failure;
  const auto add_to_manifest = [&](std::string_view piece) {
    if (manifest_failure) return;
    if (auto appended = manifest->append(piece); !appended) manifest_failure = appended.error();
  };
  add_to_manifest("{");
  for (const auto& listed : *notes) {
    const std::string folder_text =
        listed.folder_id && path_of_folder.contains(*listed.folder_id) ? path_of_folder.at(*listed.folder_id)
                                                                       : std::string();
    auto stored = notes::read_stored_note(session, listed.id);
    if (!stored) return std::unexpected(notes::naming_note(stored.error(), listed.title, listed.id));
    const auto& row = stored->row;

    const std::string folder_key = join_components(path_components(folder_text));
    const std::string file_name = unique_file_name(folder_key, note_name(row.title, listed.id), listed.id, taken);
    auto folder_fd = cache.folder(folder_key);
    if (!folder_fd) return std::unexpected(folder_fd.error());
    const std::string text = note_file_text(
        {listed.id, row.title, row.tags, folder_text, row.rev}, stored->body);
    auto written = replace_file_at(*folder_fd, file_name, text);
    const std::string relative = folder_text.empty() ? file_name : folder_text + "/" + file_name;
    if (!written) return std::unexpected(io_error(written.error(), target_dir, relative));

    if (baseline && id_is_file_name_safe(listed.id)) {
      (void)replace_file_at(baseline->get(), listed.id + std::string(kNoteExtension), stored->body);
    }
    // Each note has its own path, so its file's time is final once it is written.
    add_to_manifest(manifest_member(summary.written_notes == 0, listed.id, mtime_ms(*written).value_or(0),
                                    relative, listed.updated_at));
    ++summary.written_notes;
  }

  add_to_manifest(summary.written_notes == 0 ? "}" : "\n}");
  if (manifest_failure) return std::unexpected(io_error(*manifest_failure, target_dir, kManifestName));
  if (auto committed = manifest->commit(); !committed) {
    return std::unexpected(io_error(committed.error(), target_dir, kManifestName));
  }
  if (!baseline) return std::unexpected(io_error(baseline.error(), target_dir, kBaselineFolder));
  return summary;
}

}  // namespace

CmdResult<ExportSummary> export_vault_to_dir(vault::AppState& state, const std::string& target_dir) {
  return vault::with_open_vault(state, [&](vault::VaultSession& session) {
    return export_open_vault(session, target_dir);
  });
}

}  // namespace quorvel::exchange
