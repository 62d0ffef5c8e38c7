/*
 * Keeps single values under fixed keys in the meta table. The device id and the salt are read
 * first and created only when that read yields nothing, by a plain insert that cannot overwrite;
 * the identity seed is instead replaced or deleted on request.
 */
#include "store/meta.hpp"

#include "common/random.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"
#include "store/schema.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

DbResult<std::optional<Bytes>> read_value(Db& db, std::string_view key) {
  return sql_of(db).query_one("SELECT v FROM meta WHERE k = ?1", [](Row& row) { return row.blob(0); },
                      key);
}

// The stored value, or none whatever kept it from being read: the insert that follows then
// fails on an existing row instead of replacing it.
std::optional<Bytes> stored_or_none(Db& db, std::string_view key) {
  auto value = read_value(db, key);
  // The outer test catches a failed read, the inner one a missing row.
  if (!value || !*value) return std::nullopt;
  return std::move(**value);
}

DbResult<void> insert_value(Db& db, std::string_view key, ByteView value) {
  return sql_of(db).execute("INSERT INTO meta(k, v) VALUES (?1, ?2)", key, value);
}

}  // namespace

DbResult<std::string> get_or_create_device_id(Db& db) {
  if (auto stored = stored_or_none(db, schema::kMetaDeviceId)) {
    return utf8_lossy(as_text(*stored));
  }
  std::string id = new_uuid();
  // The new id is returned only once it is stored, so a caller never gets one that was not saved.
  if (auto inserted = insert_value(db, schema::kMetaDeviceId, as_bytes(id)); !inserted) {
    return std::unexpected(inserted.error());
  }
  return id;
}

DbResult<Bytes> get_or_create_user_salt(Db& db) {
  if (auto stored = stored_or_none(db, schema::kMetaContentSalt)) return std::move(*stored);
  Bytes salt = random_bytes(16);
  // As with the id, a failed insert discards the new salt and returns the error.
  if (auto inserted = insert_value(db, schema::kMetaContentSalt, salt); !inserted) {
    return std::unexpected(inserted.error());
  }
  return salt;
}

DbResult<std::optional<Bytes>> get_identity_seed(Db& db) {
  return read_value(db, schema::kMetaIdentitySeed);
}

DbResult<void> set_identity_seed(Db& db, ByteView sealed_seed) {
  // One statement covers both cases: it inserts the first seed and overwrites a later one.
  return sql_of(db).execute(
      "INSERT INTO meta(k, v) VALUES (?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v",
      schema::kMetaIdentitySeed, sealed_seed);
}

DbResult<void> clear_identity_seed(Db& db) {
  return sql_of(db).execute("DELETE FROM meta WHERE k = ?1", schema::kMetaIdentitySeed);
}

}  // namespace quorvel::store
