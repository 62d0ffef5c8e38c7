#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"
#include "store/db.hpp"

namespace quorvel::store {

struct NoteHistoryRow {
  std::string id;
  std::int64_t rev = 0;
  std::int64_t created_at = 0;
  std::string device_id;
};

struct NoteUpdateRow {
  std::int64_t rev = 0;
  Bytes update_ct;
};

struct LoggedUpdateRow {
  std::string id;
  std::string note_id;
  std::string device_id;
  std::int64_t rev = 0;
  Bytes update_ct;
  std::int64_t created_at = 0;
};

// Logs one sealed change of a note under a new row id; the note must exist.
DbResult<void> append_update(Db& db, std::string_view note_id, std::string_view device_id,
                             std::int64_t rev, ByteView update_ct, std::int64_t created_at);

// The note's logged changes, newest revision first.
DbResult<std::vector<NoteHistoryRow>> list_note_history(Db& db, std::string_view note_id);

// The note's sealed changes up to and including `rev`, oldest first, ready for replay.
DbResult<std::vector<NoteUpdateRow>> list_note_updates_through_rev(Db& db, std::string_view note_id,
                                                                   std::int64_t rev);

// The whole log, oldest first, for sending it away. A row of unexpected column types is passed
// over and counted; a failure while stepping is the listing's error.
DbResult<ReadableRows<LoggedUpdateRow>> list_readable_updates(Db& db);

// The number of logged changes.
DbResult<std::int64_t> count_updates(Db& db);

}  // namespace quorvel::store
