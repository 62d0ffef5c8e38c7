#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "store/db.hpp"

namespace quorvel::store {

struct NoteListRow {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::string tags;
  std::int64_t updated_at = 0;
  bool pinned = false;
};

struct TrashedNoteRow {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::string tags;
  std::int64_t updated_at = 0;
  bool pinned = false;
  std::int64_t deleted_at = 0;
};

struct GraphNoteRow {
  std::string id;
  std::string title;
  std::string body;
  std::string tags;
  std::optional<std::string> folder_id;
};

struct NoteSnapshot {
  std::string title;
  std::optional<std::string> folder_id;
  std::string tags;
  Bytes doc_snapshot;
  std::int64_t rev = 0;
};

struct NoteTitleRow {
  std::string id;
  std::string title;
};

// Live notes, pinned first and newest first; every folder's when no folder is given.
DbResult<std::vector<NoteListRow>> list_notes(Db& db, const std::optional<std::string>& folder_id);

// The same rows handed to `take` one at a time, with their count first, so that a caller builds
// its own list of a large vault in one allocation instead of copying it through a grown one.
// The first row that cannot be read ends the listing with its error.
DbResult<void> read_listed_notes(Db& db, const std::optional<std::string>& folder_id,
                                 const std::function<void(std::size_t count)>& expect,
                                 const std::function<void(NoteListRow&)>& take);

// Live notes carrying `tag` as one whole entry, ASCII letters compared without case. The tag is
// matched literally: "%" and "_" in it are no wildcards.
DbResult<std::vector<NoteListRow>> list_notes_by_tag(Db& db, std::string_view tag);

// Trashed notes, most recently trashed first.
DbResult<std::vector<TrashedNoteRow>> list_trashed_notes(Db& db);

// Every note, trashed ones with an empty body, in insertion order.
DbResult<std::vector<GraphNoteRow>> list_all_note_bodies_for_graph(Db& db);

// Absent only when no row has the id; an unreadable row is an error, so that no caller writes a
// new note over it.
DbResult<std::optional<NoteSnapshot>> load_note_snapshot(Db& db, std::string_view id);
// The revision stored under the id (trashed notes too), without reading its document.
DbResult<std::optional<std::int64_t>> load_note_rev(Db& db, std::string_view id);

// Creates the note or replaces its title, folder, tags, state, revision and update time; the
// creation time, pin, trash time and web bookkeeping of an existing note stay.
DbResult<void> upsert_note_snapshot(Db& db, std::string_view id, std::string_view title,
                                    const std::optional<std::string>& folder_id,
                                    std::string_view tags, ByteView doc_snapshot, std::int64_t rev,
                                    std::int64_t now);

// Exact title in the folder (the root when none), trashed notes too. Absent only when no note
// has the title there.
DbResult<std::optional<std::string>> find_note_id_by_title(
    Db& db, std::string_view title, const std::optional<std::string>& folder_id);

// Every note, trashed ones too, whose title is one of `titles`, newest first.
DbResult<std::vector<NoteTitleRow>> resolve_notes_by_title(Db& db,
                                                           std::span<const std::string> titles);

// The web-sync JSON of a note; absent when the note has none or there is no such note.
DbResult<std::optional<std::string>> get_note_web_meta(Db& db, std::string_view id);

DbResult<void> set_note_web_meta(Db& db, std::string_view id, std::string_view web_meta,
                                 std::int64_t original_created_at,
                                 std::int64_t original_updated_at);

// Whether a note had the id.
DbResult<bool> set_note_pinned(Db& db, std::string_view id, bool pinned);

// Moves a live note to the trash at `now`; a trashed note keeps its first trash time.
DbResult<void> trash_note(Db& db, std::string_view id, std::int64_t now);

// Whether a trashed note had the id and is now live again.
DbResult<bool> untrash_note(Db& db, std::string_view id);

// Deletes the note row; its logged changes, proof and attachments go with it (foreign keys).
// The full-text row is the caller's to remove.
DbResult<void> delete_note_row(Db& db, std::string_view id);

// Moves the note into the folder (the root when none) and marks it changed at `now`. An id
// without a row changes nothing and is no error.
DbResult<void> move_note_to_folder(Db& db, std::string_view id,
                                   const std::optional<std::string>& folder_id, std::int64_t now);

}  // namespace quorvel::store
