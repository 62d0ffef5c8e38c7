#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "store/db.hpp"
#include "store/notes.hpp"

namespace quorvel::store {

struct WebFolderRow {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

struct WebNoteRow {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::string tags;
  Bytes doc_snapshot;
  std::int64_t rev = 0;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::string> web_meta;
  std::optional<std::int64_t> original_updated_at;
};

// Every folder and every note as a web push sends them. Rows whose columns cannot be read are
// left out; a failure while stepping ends the listing with the rows read so far.
DbResult<std::vector<WebFolderRow>> list_readable_folders_for_web(Db& db);
DbResult<std::vector<WebNoteRow>> list_readable_notes_for_web(Db& db);
// One note as the listing reads it; none when there is no such note.
DbResult<std::optional<WebNoteRow>> load_note_for_web(Db& db, const std::string& id);

// A note as a web pull compares it with the remote copy.
struct WebPullState {
  NoteSnapshot stored;
  std::optional<std::int64_t> original_updated_at;
  std::int64_t updated_at = 0;
};

// Hands every note to `take(id, state)` in the table's order until `take` returns false. A row
// whose id cannot be read ends the listing with its error, since it cannot be matched to any
// note; one whose other columns cannot be read is handed over as its error, so that it is never
// taken for a missing note.
template <class Take>
DbResult<void> for_each_web_pull_state(Db& db, Take take) {
  auto statement =
      db.prepare("SELECT id, title, folder_id, tags, doc_snapshot, rev, original_updated_at, updated_at FROM notes");
  if (!statement) return std::unexpected(statement.error());
  while (true) {
    auto more = statement->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    Row row = statement->row();
    std::string id = row.text(0);
    if (row.error()) return std::unexpected(*row.error());
    WebPullState state{NoteSnapshot{row.text(1), row.optional_text(2), row.text(3), row.blob(4), row.integer(5)},
                       row.optional_integer(6), row.integer(7)};
    const bool go_on = row.error() ? take(std::move(id), DbResult<WebPullState>(std::unexpected(*row.error())))
                                   : take(std::move(id), DbResult<WebPullState>(std::move(state)));
    if (!go_on) return {};
  }
}

}  // namespace quorvel::store
