/*
 * Appends to and reads the note_updates table, the log of sealed note changes. Each function runs
 * one statement on the given database and hands failures back as the result's error. Reads for a
 * single note are ordered by revision, while the listing of the whole log is ordered by creation
 * time.
 */
#include "store/updates.hpp"

#include "common/uuid.hpp"
#include "store/sql.hpp"

namespace quorvel::store {

DbResult<void> append_update(Db& db, std::string_view note_id, std::string_view device_id,
                             std::int64_t rev, ByteView update_ct, std::int64_t created_at) {
  return sql_of(db).execute(
      "INSERT INTO note_updates(id, note_id, device_id, rev, update_ct, created_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
      new_uuid(), note_id, device_id, rev, update_ct, created_at);
}

DbResult<std::vector<NoteHistoryRow>> list_note_history(Db& db, std::string_view note_id) {
  return sql_of(db).query_all(
      "SELECT id, rev, created_at, device_id FROM note_updates WHERE note_id = ?1 ORDER BY rev "
      "DESC",
      [](Row& row) {
        // Column numbers start at 0 and follow the SELECT list, so the two must change together.
        // The sealed bytes are not selected, which keeps a history listing free of their size.
        return NoteHistoryRow{row.text(0), row.integer(1), row.integer(2), row.text(3)};
      },
      note_id);
}

DbResult<std::vector<NoteUpdateRow>> list_note_updates_through_rev(Db& db, std::string_view note_id,
                                                                   std::int64_t rev) {
  return sql_of(db).query_all(
      "SELECT rev, update_ct FROM note_updates WHERE note_id = ?1 AND rev <= ?2 ORDER BY rev ASC",
      [](Row& row) {
        return NoteUpdateRow{row.integer(0), row.blob(1)};
      },
      note_id, rev);
}

DbResult<ReadableRows<LoggedUpdateRow>> list_readable_updates(Db& db) {
  // Revisions are not part of this order: rows with equal created_at come in no promised order,
  // even within one note.
  return sql_of(db).query_readable(
      "SELECT id, note_id, device_id, rev, update_ct, created_at FROM note_updates ORDER BY created_at ASC",
      [](Row& row) {
        return LoggedUpdateRow{row.text(0), row.text(1), row.text(2), row.integer(3), row.blob(4), row.integer(5)};
      });
}

DbResult<std::int64_t> count_updates(Db& db) {
  auto count = sql_of(db).query_one("SELECT COUNT(*) FROM note_updates", [](Row& row) { return row.integer(0); });
  if (!count) return std::unexpected(count.error());
  // Two layers are unpacked here: a failed query has already returned above, and a result without
  // a row counts as 0.
  return count->value_or(0);
}

}  // namespace quorvel::store
