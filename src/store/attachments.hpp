#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"
#include "store/db.hpp"

namespace quorvel::store {

struct AttachmentRow {
  std::string note_id;
  std::string filename;
  std::string mime;
  std::int64_t size = 0;
  Bytes ciphertext;
};

struct AttachmentListRow {
  std::string id;
  std::string filename;
  std::string mime;
  std::int64_t size = 0;
  std::int64_t created_at = 0;
};

// Stores a sealed file of the note under a new id and returns the id.
DbResult<std::string> save_attachment(Db& db, std::string_view note_id, std::string_view filename,
                                      std::string_view mime, std::int64_t size, ByteView ciphertext,
                                      std::int64_t created_at);

// Absent only when no attachment has the id; an unreadable row is an error.
DbResult<std::optional<AttachmentRow>> load_attachment(Db& db, std::string_view id);

// The note's attachments without their contents, oldest first.
DbResult<std::vector<AttachmentListRow>> list_attachments(Db& db, std::string_view note_id);

// An id without a row changes nothing and is no error.
DbResult<void> delete_attachment(Db& db, std::string_view id);

}  // namespace quorvel::store
