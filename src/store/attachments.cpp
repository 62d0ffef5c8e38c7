#include "store/attachments.hpp"

#include "common/uuid.hpp"

namespace quorvel::store {

DbResult<std::string> save_attachment(Db& db, std::string_view note_id, std::string_view filename,
                                      std::string_view mime, std::int64_t size, ByteView ciphertext,
                                      std::int64_t created_at) {
  std::string id = new_uuid();
  auto inserted = db.execute(
      "INSERT INTO attachments(id, note_id, filename, mime, size, ciphertext, created_at) "
      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      id, note_id, filename, mime, size, ciphertext, created_at);
  if (!inserted) return std::unexpected(inserted.error());
  return id;
}

std::optional<AttachmentRow> load_attachment(Db& db, std::string_view id) {
  auto attachment = db.query_one(
      "SELECT note_id, filename, mime, size, ciphertext FROM attachments WHERE id = ?1",
      [](Row& row) {
        return AttachmentRow{row.text(0), row.text(1), row.text(2), row.integer(3), row.blob(4)};
      },
      id);
  if (!attachment || !*attachment) return std::nullopt;
  return std::move(**attachment);
}

DbResult<std::vector<AttachmentListRow>> list_attachments(Db& db, std::string_view note_id) {
  return db.query_all(
      "SELECT id, filename, mime, size, created_at FROM attachments WHERE note_id = ?1 ORDER BY "
      "created_at ASC",
      [](Row& row) {
        return AttachmentListRow{row.text(0), row.text(1), row.text(2), row.integer(3),
                                 row.integer(4)};
      },
      note_id);
}

}  // namespace quorvel::store
