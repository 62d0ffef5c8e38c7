#pragma once

#include <cstdint>
#include <functional>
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
// left out and counted; a failure while stepping is the listing's error.
DbResult<ReadableRows<WebFolderRow>> list_readable_folders_for_web(Db& db);
DbResult<ReadableRows<WebNoteRow>> list_readable_notes_for_web(Db& db);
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
using TakeWebPullState = std::function<bool(std::string id, DbResult<WebPullState> state)>;
DbResult<void> for_each_web_pull_state(Db& db, const TakeWebPullState& take);

}  // namespace quorvel::store
