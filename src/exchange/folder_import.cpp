#include "exchange/folder_import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <unordered_set>

#include "common/text.hpp"
#include "common/uuid.hpp"
#include "exchange/conflict_record.hpp"
#include "exchange/folder_fd.hpp"
#include "exchange/folder_walk.hpp"
#include "exchange/front_matter.hpp"
#include "exchange/import_decision.hpp"
#include "exchange/import_manifest.hpp"
#include "exchange/layout.hpp"
#include "exchange/names.hpp"
#include "exchange/stale_writes.hpp"
#include "notes/folder_writer.hpp"
#include "notes/note_store.hpp"
#include "notes/revision_writer.hpp"
#include "store/tags_text.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::exchange {
namespace {

// Names of the user's own that the walk leaves alone; a name that is not UTF-8 is no such name.
bool is_hidden(std::string_view name) { return !name.empty() && name.front() == '.' && is_valid_utf8(name); }

bool has_note_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "md";
}

// Whether a manifest's "file_path" names the file `name` in the folder at `components`.
bool names_file(std::string_view file_path, const std::vector<std::string>& components, const std::string& name) {
  std::size_t next = 0;
  std::size_t pos = 0;
  while (pos <= file_path.size()) {
    std::size_t slash = file_path.find('/', pos);
    if (slash == std::string_view::npos) slash = file_path.size();
    if (slash > pos) {
      const std::string_view part = file_path.substr(pos, slash - pos);
      const bool matches = next < components.size() ? part == components[next]
                                                    : next == components.size() && part == name;
      if (!matches) return false;
      ++next;
    }
    pos = slash + 1;
  }
  return next == components.size() + 1;
}

std::string_view stem_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The import's three-way merge: the note's stored body against the file's.
CmdResult<Merged> merge_file_body(Env& env, std::string_view base, std::string_view vault_body,
                                  std::string_view file_body) {
  return run_git_merge_file(env, {
      .current = {vault_body, "vault (your edits)"},
      .base = {base, "baseline (at export)"},
      .other = {file_body, "agent (Claude)"},
      .error_text_in_failure = true,
  });
}

// What a note file says of its note beside the body.
struct NoteFields {
  std::string title;
  std::string tags;  // the stored form
  std::optional<std::string> folder;
  bool operator==(const NoteFields&) const = default;
};

struct FilePlace {
  std::vector<std::string> components;
  std::string name;
};

struct Walker {
  vault::VaultSession& session;
  const std::string& target_dir;
  const Manifest& manifest;
  int root;                    // the exchange folder
  std::optional<Fd> baseline;  // the baseline folder, when there is one
  ImportTrace* trace;
  notes::FolderChain folders;
  ImportSummary summary;
  // Files met at a path other than their manifest's, while the walk lasts.
  std::optional<std::vector<FilePlace>> old_path_files = std::vector<FilePlace>{};
  // Notes this import wrote from a file: a second file naming one of them must not overwrite it.
  std::unordered_set<std::string> written_ids;

  std::filesystem::path path_of(const std::vector<std::string>& components, const std::string& name) const {
    std::filesystem::path path(target_dir);
    for (const auto& component : components) path /= component;
    return path / name;
  }

  std::string display(const std::filesystem::path& path) const { return utf8_lossy(path.string()); }

  // The file's path below the exchange folder, the key of its conflict record.
  static std::string place_of(const std::vector<std::string>& components, const std::string& name) {
    std::string place;
    for (const auto& component : components) place += component + "/";
    return place + name;
  }

  int baseline_fd() const { return baseline ? baseline->get() : -1; }

  // Remembers (or, with no text, forgets) the conflict the import wrote into a file. Not
  // remembered, the conflict is merged again by the next import, as it always was.
  void remember_conflict(const std::string& id, const std::string& place, std::optional<WrittenConflict> written) {
    if (!is_valid_utf8(place) || !id_is_file_name_safe(id)) return;
    ConflictRecord record = read_conflicts(baseline_fd(), id);
    if (!written && !record.contains(place)) return;
    if (written) {
      if (!baseline) {
        if (auto made = open_or_make_folder_at(root, std::string(kBaselineFolder))) baseline = std::move(*made);
      }
      record[place] = std::move(*written);
    } else {
      record.erase(place);
    }
    (void)write_conflicts(baseline_fd(), id, record);
  }

  void record_write(const std::filesystem::path& path, const struct timespec& mtime) {
    if (trace != nullptr) {
      trace->writes.push_back({path, static_cast<std::int64_t>(mtime.tv_sec) * 1000000000 + mtime.tv_nsec});
    }
  }

  // Writes a file the import owns; the counts are made whether it was written or not.
  [[nodiscard]] bool write_own_file(int folder, const std::filesystem::path& path,
                                    const std::string& name, std::string_view bytes) {
    auto written = replace_file_at(folder, name, bytes);
    if (written) record_write(path, *written);
    return written.has_value();
  }

  // The text the vault and the file now share becomes the note's baseline copy, so that the next
  // merge of the file starts from it; merged against the text of the export instead, a second edit
  // of the same lines would conflict with the first.
  [[nodiscard]] bool refresh_baseline(const std::string& id, std::string_view text) {
    if (!baseline || !id_is_file_name_safe(id)) return false;
    const std::string copy = id + std::string(kNoteExtension);
    return write_own_file(baseline->get(), std::filesystem::path(target_dir) / kBaselineFolder / copy, copy, text);
  }

  bool stopped_after(MergeWrite write) const {
    return trace != nullptr && trace->continue_after && !trace->continue_after(write);
  }

  // Replaces a note file by `bytes` with the mode it has, unless it was saved again since it was
  // read: that save would be lost under ours.
  [[nodiscard]] bool replace_if_unchanged(int folder, const std::filesystem::path& path,
                                          const std::string& name, const struct stat& read,
                                          std::string_view bytes) {
    auto written = replace_file_if_unchanged_at(folder, name, read, bytes);
    if (written) record_write(path, *written);
    return written.has_value();
  }

  // Writes a new note's id into the file it was made from, so that the next import finds the
  // note instead of making another. Its baseline copy goes first: stopped before the file is
  // written, the next import makes the note again as it always did; stopped after, it merges the
  // file against that copy. A file that cannot take the id keeps what it has and is named.
  void give_id(int folder_fd, const std::vector<std::string>& components, const std::string& name,
               const FileContent& file, const std::string& id, const ParsedNoteFile& parsed) {
    const auto file_path = path_of(components, name);
    const auto text = with_note_id(file.bytes, id);
    // A file its owner may not write is not meant to change.
    const bool writable = (file.status.st_mode & S_IWUSR) != 0;
    if (text && writable && !baseline) {
      if (auto made = open_or_make_folder_at(root, std::string(kBaselineFolder))) baseline = std::move(*made);
    }
    if (!text || !writable || !refresh_baseline(id, parsed.body) ||
        !replace_if_unchanged(folder_fd, file_path, name, file.status, *text)) {
      summary.files_without_id.push_back(display(file_path));
    }
  }

  static CmdResult<void> stopped() { return std::unexpected(CmdError::message("import stopped")); }

  CmdResult<void> take_file(const std::string& id, const ParsedNoteFile& parsed, const NoteFields& fields,
                            std::int64_t m) {
    auto written = notes::write_next_revision(session, {id, fields.title, parsed.body, fields.folder, fields.tags,
                                                        m, std::nullopt});
    if (!written) return std::unexpected(written.error());
    // Left as it was, the copy only makes the next merge start further back: both edits still
    // stay, at worst between markers.
    (void)refresh_baseline(id, parsed.body);
    written_ids.insert(id);
    ++summary.imported_notes;
    return {};
  }

  // Makes the note's baseline copy `text` unless it already is.
  void keep_baseline(const std::string& id, std::string_view text) {
    if (!baseline || !id_is_file_name_safe(id)) return;
    auto copy = read_regular_file_at(baseline->get(), id + std::string(kNoteExtension));
    // A copy left as it was only makes the next merge start further back.
    if (!copy || copy->bytes != text) (void)refresh_baseline(id, text);
  }

  // Whether the file `name` holds a conflict the import wrote and the user changed since.
  bool settling_in(int folder_fd, const std::vector<std::string>& components, const std::string& name,
                   const std::string& id) const {
    const ConflictRecord record = read_conflicts(baseline_fd(), id);
    const auto written = record.find(place_of(components, name));
    if (written == record.end()) return false;
    const auto now = read_regular_file_at(folder_fd, name);
    return now && now->bytes != written->second.text;
  }

  // A merge that failed leaves a copy of the file beside it, one that ended in markers leaves them
  // in the file; both count as conflicts, leave the vault as it is, and are remembered with the
  // vault's body (when it was read) until the user changes them. True for either.
  bool conflicted(int folder_fd, const std::vector<std::string>& components, const std::string& name,
                  const FileContent& file, const std::string& id, const CmdResult<Merged>& merged,
                  std::optional<std::string_view> vault_body) {
    const auto remember = [&](const std::string& written_name, std::string text) {
      if (!vault_body) return;
      remember_conflict(id, place_of(components, written_name), WrittenConflict{std::move(text), std::string(*vault_body)});
    };
    if (!merged) {
      const std::string_view stem = stem_of(name);
      if (is_valid_utf8(stem)) {
        const std::string copy = std::string(stem) + ".conflict.md";
        // A copy the user changed since the import wrote it is a settlement under way: kept.
        const bool copied = !settling_in(folder_fd, components, copy, id) &&
                            write_own_file(folder_fd, path_of(components, copy), copy, file.bytes);
        if (copied) remember(copy, file.bytes);
        // Without its copy the file itself is named: it still holds its text.
        summary.conflict_files.push_back(display(path_of(components, copied ? copy : name)));
      }
      ++summary.conflicts;
      return true;
    }
    if (!merged->has_conflicts) return false;
    // The file is rewritten only while it still holds what the merge read: a save made meanwhile
    // (the watch imports while an editor is open) is merged by the next import instead of lost.
    const auto file_path = path_of(components, name);
    // Saved meanwhile or not writable, the file keeps its text and the vault and baseline
    // theirs, so the next import merges them again; it is named as the conflict either way.
    std::string text = replace_note_body(file.bytes, merged->text);
    if (replace_if_unchanged(folder_fd, file_path, name, file.status, text)) remember(name, std::move(text));
    summary.conflict_files.push_back(display(file_path));
    ++summary.conflicts;
    return true;
  }

  CmdResult<void> merge(int folder_fd, const std::vector<std::string>& components, const std::string& name,
                        const FileContent& file, const std::string& id, const ParsedNoteFile& parsed,
                        const NoteFields& fields, const WrittenConflict* settled = nullptr,
                        bool at_manifest_path = true) {
    auto stored = notes::read_revision_base(session, id);
    // Nothing to bring in (a file that has just taken its id, say): nothing is written, and the
    // file keeps its bytes and its time.
    if (stored && stored->body == parsed.body && fields == NoteFields{stored->title, stored->tags, stored->folder_id}) {
      keep_baseline(id, parsed.body);
      if (settled) remember_conflict(id, place_of(components, name), std::nullopt);
      ++summary.unchanged_skipped;
      return {};
    }
    // A settled conflict merges against the vault's text of the time the conflict was written:
    // unchanged since, the vault takes the settlement as it is; changed, both are kept.
    auto merged = !stored ? CmdResult<Merged>(std::unexpected(stored.error()))
                  : settled && settled->vault_body == stored->body ? Merged{parsed.body, false}
                  : settled ? merge_file_body(session.env, settled->vault_body, stored->body, parsed.body)
                            : try_git_merge(session.env, baseline_fd(), id, stored->body, parsed.body);
    if (conflicted(folder_fd, components, name, file, id, merged,
                   stored ? std::optional<std::string_view>(stored->body) : std::nullopt)) {
      return {};
    }
    // The vault, the file, and the baseline copy last. Stopped after the vault or the file, the
    // next import merges the file against the old baseline again and keeps both edits. A baseline
    // equal to the merge beside a file that still holds only its own edit would instead read as
    // a file that took back the vault's edit; so it is written only once the file was.
    auto written = notes::write_revision(session, {id, fields.title, merged->text, fields.folder, fields.tags,
                                                   session.env.now_ms(), std::move(stored->previous)});
    if (!written) return std::unexpected(written.error());
    if (stopped_after(MergeWrite::Vault)) return stopped();
    const bool file_written = replace_if_unchanged(folder_fd, path_of(components, name), name, file.status,
                                                   replace_note_body(file.bytes, merged->text));
    if (stopped_after(MergeWrite::File)) return stopped();
    // As after taking a file whole, a copy left as it was still keeps both edits at the next merge.
    // The copy is the manifest's file's text: a settlement made in a copy beside that file leaves
    // it, so that the file's own edit still reads as one.
    if (file_written && at_manifest_path) (void)refresh_baseline(id, merged->text);
    if (stopped_after(MergeWrite::Baseline)) return stopped();
    if (settled) remember_conflict(id, place_of(components, name), std::nullopt);
    written_ids.insert(id);
    ++summary.imported_notes;
    return {};
  }

  // A file at another path than the one the manifest names for its note was left by an earlier
  // export, from before the vault's later changes (its rename or move at least), while the
  // baseline copy is the text of the manifest's file: against it, what the vault changed since
  // this file was written would read as the file taking it back. So the two texts merge with no
  // common ground: what they share stays once and every difference is kept from both sides,
  // between markers. The note keeps its title, tags and folder, and the baseline copy stays the
  // manifest's file's.
  // So does, within one import, a second file naming a note already written from another file
  // (a copy of a file, with the manifest gone), which would otherwise overwrite that file's edit;
  // it is a conflict even where the merge is clean, for the user to settle.
  CmdResult<void> merge_without_base(int folder_fd, const std::vector<std::string>& components,
                                     const std::string& name, const FileContent& file, const std::string& id,
                                     const ParsedNoteFile& parsed, bool second_file) {
    auto stored = notes::read_revision_base(session, id);
    if (stored && stored->body == parsed.body) {
      ++summary.unchanged_skipped;
      return {};
    }
    auto merged = stored ? merge_file_body(session.env, "", stored->body, parsed.body)
                         : std::unexpected(stored.error());
    if (merged && second_file) merged->has_conflicts = true;
    if (conflicted(folder_fd, components, name, file, id, merged,
                   stored ? std::optional<std::string_view>(stored->body) : std::nullopt)) {
      return {};
    }
    // Clean only where one side is empty: the other is all there is.
    if (merged->text != stored->body) {
      auto written = notes::write_revision(session, {id, stored->title, merged->text, stored->folder_id, stored->tags,
                                                     session.env.now_ms(), std::move(stored->previous)});
      if (!written) return std::unexpected(written.error());
    }
    const std::string rewritten = replace_note_body(file.bytes, merged->text);
    // Saved meanwhile or not writable, the file keeps its own text, which the vault now holds too;
    // the next import merges it again and loses nothing.
    if (rewritten != file.bytes) {
      (void)replace_if_unchanged(folder_fd, path_of(components, name), name, file.status, rewritten);
    }
    ++summary.imported_notes;
    return {};
  }

  CmdResult<void> import_file(int folder_fd, const std::vector<std::string>& components, const std::string& name) {
    auto file = read_regular_file_at(folder_fd, name);
    if (!file || !is_valid_utf8(file->bytes)) {
      summary.unreadable_files.push_back(display(path_of(components, name)));
      return {};
    }
    const std::int64_t m = file->modified_ms.value_or(session.env.now_ms());
    const ParsedNoteFile parsed = parse_note_file(file->bytes);
    NoteFields fields;
    if (parsed.title) {
      fields.title = *parsed.title;
    } else if (const auto stem = stem_of(name); is_valid_utf8(stem)) {
      fields.title = std::string(stem);
    } else {
      fields.title = "untitled";
    }
    fields.tags = parsed.tags ? store::tags_from_front_matter(*parsed.tags) : std::string();
    const auto entry = parsed.id ? manifest.find(*parsed.id) : manifest.end();
    const bool known = entry != manifest.end();
    const bool at_old_path = known && entry->second.file_path && !names_file(*entry->second.file_path, components, name);
    // After the rest of the walk, so that the note has taken its file at the manifest's path first.
    if (at_old_path && old_path_files) {
      old_path_files->push_back({components, name});
      return {};
    }
    const auto resolve_folder = [&]() -> CmdResult<void> {
      auto folder = folders.folder_for(components, session.env.now_ms());
      if (!folder) return std::unexpected(folder.error());
      fields.folder = std::move(*folder);
      return {};
    };
    if (!at_old_path) {
      if (auto resolved = resolve_folder(); !resolved) return resolved;
    }

    if (!parsed.id) {
      const std::string id = new_uuid();
      auto written = notes::write_revision(session, {id, fields.title, parsed.body, fields.folder, fields.tags, m,
                                                     std::nullopt});
      if (!written) return std::unexpected(written.error());
      ++summary.created_notes;
      give_id(folder_fd, components, name, *file, id, parsed);
      return {};
    }
    const std::string& id = *parsed.id;
    // Whether the vault has the note and when it changed; the document is read only by the
    // steps that write.
    auto presence = notes::stored_note_updated_at(session, id);
    if (!presence) return std::unexpected(presence.error());

    std::optional<FileContent> baseline_copy;
    if (baseline && id_is_file_name_safe(id)) {
      if (auto copy = read_regular_file_at(baseline->get(), id + std::string(kNoteExtension))) {
        baseline_copy = std::move(*copy);
      }
    }
    const ConflictRecord conflicts = read_conflicts(baseline_fd(), id);
    const auto written = conflicts.find(place_of(components, name));
    const FileFacts facts{
        .text = file->bytes,
        .body = parsed.body,
        .mtime = m,
        .baseline = baseline_copy ? std::optional<std::string_view>(baseline_copy->bytes) : std::nullopt,
        .exported = known ? std::optional<ExportTimes>({entry->second.vault_updated_at, entry->second.file_mtime})
                          : std::nullopt,
        .at_manifest_path = !at_old_path,
        .vault_updated_at = *presence,
        .conflict_written = written != conflicts.end() ? std::optional<std::string_view>(written->second.text)
                                                       : std::nullopt,
        .note_written_by_another_file = written_ids.contains(id),
    };
    switch (decide_file(facts)) {
      case FileOutcome::Unchanged:
        ++summary.unchanged_skipped;
        return {};
      case FileOutcome::VaultNewer:
        ++summary.vault_newer_skipped;
        return {};
      case FileOutcome::StillInConflict:
        summary.conflict_files.push_back(display(path_of(components, name)));
        ++summary.conflicts;
        return {};
      case FileOutcome::TakeFile:
        // At another path, with nothing in the vault to take back: the file makes the note, in
        // its own folder.
        if (at_old_path) {
          if (auto resolved = resolve_folder(); !resolved) return resolved;
        }
        return take_file(id, parsed, fields, m);
      case FileOutcome::Merge:
        return merge(folder_fd, components, name, *file, id, parsed, fields);
      case FileOutcome::Settle:
        if (!presence->has_value()) {
          remember_conflict(id, place_of(components, name), std::nullopt);
          return take_file(id, parsed, fields, m);
        }
        if (at_old_path) {
          if (auto resolved = resolve_folder(); !resolved) return resolved;
        }
        return merge(folder_fd, components, name, *file, id, parsed, fields, &written->second, !at_old_path);
      case FileOutcome::MergeWithoutBase:
        return merge_without_base(folder_fd, components, name, *file, id, parsed, false);
      case FileOutcome::SecondFile:
        return merge_without_base(folder_fd, components, name, *file, id, parsed, true);
    }
    return {};
  }

  // The files at a path other than their manifest's, reached again by name from the top.
  CmdResult<void> import_old_path_files() {
    auto files = std::move(*old_path_files);
    old_path_files.reset();
    for (const auto& [components, name] : files) {
      std::optional<Fd> held;
      int folder_fd = root;
      for (const auto& component : components) {
        auto next = open_folder_at(folder_fd, component);
        if (!next) break;
        held = std::move(*next);
        folder_fd = held->get();
      }
      if (held || components.empty()) {
        if (auto done = import_file(folder_fd, components, name); !done) return done;
      }
    }
    return {};
  }

  CmdResult<void> walk() {
    auto walked = walk_folder_tree(root, {
        .enter = [](std::string_view name) { return !is_hidden(name); },  // covers the baseline folder
        .file = [this](int folder_fd, const std::vector<std::string>& components,
                       const std::string& name) -> CmdResult<void> {
          if (is_write_name(name)) {  // left by a kill mid-write
            ::unlinkat(folder_fd, name.c_str(), 0);
            return {};
          }
          if (is_hidden(name) || !has_note_extension(name)) return {};
          return import_file(folder_fd, components, name);
        },
    });
    if (!walked) return walked;
    return import_old_path_files();
  }
};

CmdResult<ImportSummary> import_open_vault(vault::VaultSession& session, const std::string& target_dir,
                                           ImportTrace* trace) {
  std::error_code ec;
  if (!std::filesystem::is_directory(target_dir, ec)) {
    return std::unexpected(CmdError::message("not a directory: " + target_dir));
  }
  auto root = open_chosen_folder(target_dir);
  if (!root) return std::unexpected(CmdError::message("not a directory: " + target_dir));
  const Manifest manifest = read_manifest(root->get());
  std::optional<Fd> baseline;
  if (auto opened = open_folder_at(root->get(), std::string(kBaselineFolder))) {
    remove_stale_writes(opened->get());
    baseline = std::move(*opened);
  }

  Walker walker{session, target_dir, manifest, root->get(), std::move(baseline),
                trace, notes::FolderChain(session), {}, std::vector<FilePlace>{}, {}};
  walker.summary.target_dir = target_dir;
  if (auto done = walker.walk(); !done) return std::unexpected(done.error());
  return std::move(walker.summary);
}

}  // namespace

CmdResult<Merged> try_git_merge(Env& env, int baseline_folder, const std::string& id, std::string_view vault_body,
                                std::string_view file_body) {
  if (!id_is_file_name_safe(id)) {
    return std::unexpected(CmdError::message("no baseline: " + error_text(EINVAL)));
  }
  const std::string file_name = id + std::string(kNoteExtension);
  if (baseline_folder < 0) return std::unexpected(CmdError::message("no baseline: " + error_text(ENOENT)));
  auto base = read_regular_file_at(baseline_folder, file_name);
  if (!base) return std::unexpected(CmdError::message("no baseline: " + error_text(base.error())));
  return merge_file_body(env, base->bytes, vault_body, file_body);
}

CmdResult<ImportSummary> import_vault_from_dir(vault::AppState& state, const std::string& target_dir,
                                               ImportTrace* trace) {
  return vault::with_open_vault(state, [&](vault::VaultSession& session) {
    return import_open_vault(session, target_dir, trace);
  });
}

}  // namespace quorvel::exchange
