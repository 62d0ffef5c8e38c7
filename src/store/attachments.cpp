/*
 * Keeps the sealed files of notes in the attachments table, one row per file. The contents arrive
 * already encrypted and are stored and returned as they are, so sealing and opening are the
 * caller's work.
 */
#include "store/attachments.hpp"

#include "common/uuid.hpp"
#include "store/sql.hpp"

namespace quorvel::store {

DbResult<std::string> save_attachment(Db& db, std::string_view note_id, std::string_view filename,
                                      std::string_view mime, std::int64_t size, ByteView ciphertext,
                                      std::int64_t created_at) {
  std::string id = new_uuid();
  // The size is the caller's figure and is not checked against the length of the ciphertext.
  auto inserted = sql_of(db).execute(
      "INSERT INTO attachments(id, note_id, filename, mime, size, ciphertext, created_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      id, note_id, filename, mime, size, ciphertext, created_at);
  if (!inserted) return std::unexpected(inserted.error());
  return id;
}

DbResult<std::optional<AttachmentRow>> load_attachment(Db& db, std::string_view id) {
  return sql_of(db).query_one(
      "SELECT note_id, filename, mime, size, ciphertext FROM attachments WHERE id = ?1",
      [](Row& row) {
        // The numbers follow the column order of the SELECT, so both must change together.
        return AttachmentRow{row.text(0), row.text(1), row.text(2), row.integer(3), row.blob(4)};
      },
      id);
}

DbResult<std::vector<AttachmentListRow>> list_attachments(Db& db, std::string_view note_id) {
  // Attachments with the same created_at come in no fixed order.
  return sql_of(db).query_all(
      "SELECT id, filename, mime, size, created_at FROM attachments WHERE note_id = ?1 ORDER BY "
      "created_at ASC",
      [](Row& row) {
        return AttachmentListRow{row.text(0), row.text(1), row.text(2), row.integer(3),
                                 row.integer(4)};
      },
      note_id);
}

DbResult<void> delete_attachment(Db& db, std::string_view id) {
  return sql_of(db).execute("DELETE FROM attachments WHERE id = ?1", id);
}

}  // namespace quorvel::store
