#include "store/meta.hpp"

#include "common/random.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"

namespace quorvel::store {
namespace {

std::optional<Bytes> read_blob(Db& db, std::string_view sql) {
  auto value = db.query_one(sql, [](Row& row) { return row.blob(0); });
  if (!value || !*value) return std::nullopt;
  return std::move(**value);
}

}  // namespace

DbResult<std::string> get_or_create_device_id(Db& db) {
  if (auto stored = read_blob(db, "SELECT v FROM meta WHERE k = 'device_id'")) {
    return utf8_lossy(as_text(*stored));
  }
  std::string id = new_uuid();
  auto inserted = db.execute("INSERT INTO meta(k, v) VALUES ('device_id', ?1)", as_bytes(id));
  if (!inserted) return std::unexpected(inserted.error());
  return id;
}

DbResult<Bytes> get_or_create_user_salt(Db& db) {
  if (auto stored = read_blob(db, "SELECT v FROM meta WHERE k = 'content_salt_v1'")) {
    return std::move(*stored);
  }
  Bytes salt = random_bytes(16);
  auto inserted = db.execute("INSERT INTO meta(k, v) VALUES ('content_salt_v1', ?1)", salt);
  if (!inserted) return std::unexpected(inserted.error());
  return salt;
}

std::optional<Bytes> get_identity_seed(Db& db) {
  return read_blob(db, "SELECT v FROM meta WHERE k = 'identity_seed_v1'");
}

}  // namespace quorvel::store
