/*
 * Reads folders and notes in the shapes that web push and pull work on. The push listings collect
 * rows into a result, and the single-note lookup shares their columns and row reader, so both give
 * the same fields. The pull listing instead steps through the table itself and passes one note at
 * a time to a callback.
 */
#include "store/web_rows.hpp"

#include "store/sql.hpp"

namespace quorvel::store {

DbResult<ReadableRows<WebFolderRow>> list_readable_folders_for_web(Db& db) {
  return sql_of(db).query_readable("SELECT id, name, parent_id, created_at, updated_at FROM folders", [](Row& row) {
    return WebFolderRow{row.text(0), row.text(1), row.optional_text(2), row.integer(3), row.integer(4)};
  });
}

namespace {

constexpr std::string_view kWebNoteColumns =
    "SELECT id, title, folder_id, tags, doc_snapshot, rev, created_at, updated_at, web_meta, original_updated_at "
    "FROM notes";

// Reads by position, so a column added to or moved in kWebNoteColumns must be matched here.
WebNoteRow read_web_note(Row& row) {
  return WebNoteRow{row.text(0),          row.text(1),    row.optional_text(2), row.text(3),
                    row.blob(4),          row.integer(5), row.integer(6),       row.integer(7),
                    row.optional_text(8), row.optional_integer(9)};
}

}  // namespace

DbResult<ReadableRows<WebNoteRow>> list_readable_notes_for_web(Db& db) {
  return sql_of(db).query_readable(kWebNoteColumns, read_web_note);
}

DbResult<std::optional<WebNoteRow>> load_note_for_web(Db& db, const std::string& id) {
  return sql_of(db).query_one(std::string(kWebNoteColumns) + " WHERE id = ?1", read_web_note, id);
}

DbResult<void> for_each_web_pull_state(Db& db, const TakeWebPullState& take) {
  auto statement =
      sql_of(db).prepare("SELECT id, title, folder_id, tags, doc_snapshot, rev, original_updated_at, updated_at FROM notes");
  if (!statement) return std::unexpected(statement.error());
  while (true) {
    auto more = statement->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    Row row = statement->row();
    std::string id = row.text(0);
    // The error is checked before any other column is read, so a failure found here can only
    // concern the id.
    if (row.error()) return std::unexpected(*row.error());
    WebPullState state{NoteSnapshot{row.text(1), row.optional_text(2), row.text(3), row.blob(4), row.integer(5)},
                       row.optional_integer(6), row.integer(7)};
    // By now all columns have been read, so one check covers them all, and a partly read state is
    // never handed over as a good one.
    const bool go_on = row.error() ? take(std::move(id), DbResult<WebPullState>(std::unexpected(*row.error())))
                                   : take(std::move(id), DbResult<WebPullState>(std::move(state)));
    if (!go_on) return {};
  }
}

}  // namespace quorvel::store
