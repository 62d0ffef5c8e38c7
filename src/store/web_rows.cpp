#include "store/web_rows.hpp"

namespace quorvel::store {

DbResult<std::vector<WebFolderRow>> list_readable_folders_for_web(Db& db) {
  return db.query_readable("SELECT id, name, parent_id, created_at, updated_at FROM folders", [](Row& row) {
    return WebFolderRow{row.text(0), row.text(1), row.optional_text(2), row.integer(3), row.integer(4)};
  });
}

namespace {

constexpr std::string_view kWebNoteColumns =
    "SELECT id, title, folder_id, tags, doc_snapshot, rev, created_at, updated_at, web_meta, original_updated_at "
    "FROM notes";

WebNoteRow read_web_note(Row& row) {
  return WebNoteRow{row.text(0),          row.text(1),    row.optional_text(2), row.text(3),
                    row.blob(4),          row.integer(5), row.integer(6),       row.integer(7),
                    row.optional_text(8), row.optional_integer(9)};
}

}  // namespace

DbResult<std::vector<WebNoteRow>> list_readable_notes_for_web(Db& db) {
  return db.query_readable(kWebNoteColumns, read_web_note);
}

DbResult<std::optional<WebNoteRow>> load_note_for_web(Db& db, const std::string& id) {
  return db.query_one(std::string(kWebNoteColumns) + " WHERE id = ?1", read_web_note, id);
}

}  // namespace quorvel::store
