#include "store/db.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <system_error>

#include "common/private_dir.hpp"
#include "store/fts_rank.hpp"
#include "store/schema.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

DbError error_of(sqlite3* db) { return DbError::sqlite(sqlite3_errmsg(db)); }

// Runs SQL whose rows, if any, are not needed.
DbResult<void> exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(error_of(db));
  }
  return {};
}

DbResult<void> check_key(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr);
  detail::StatementHandle statement(raw);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement.get());
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return {};
  if ((rc & 0xff) == SQLITE_NOTADB) return std::unexpected(DbError{DbError::Kind::WrongKey, {}});
  return std::unexpected(error_of(db));
}

void start_write_ahead_log(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &raw, nullptr);
  detail::StatementHandle statement(raw);
  if (statement == nullptr || sqlite3_step(statement.get()) != SQLITE_ROW) return;
  const std::int64_t version = sqlite3_column_int64(statement.get(), 0);
  statement.reset();
  (void)exec(db, fmt::format("PRAGMA user_version = {}", version).c_str());
}

DbResult<void> configure(sqlite3* db, std::string_view passphrase) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // The key goes in as bytes, never as SQL text, so no passphrase can change a statement.
  if (sqlite3_key_v2(db, "main", passphrase.data(), static_cast<int>(passphrase.size())) !=
      SQLITE_OK) {
    return std::unexpected(error_of(db));
  }
  for (const char* pragma : {"PRAGMA cipher_page_size = 4096",
                             "PRAGMA cipher_hmac_algorithm = HMAC_SHA512",
                             "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA512"}) {
    if (auto done = exec(db, pragma); !done) return done;
  }
  if (auto checked = check_key(db); !checked) return checked;
  for (const char* pragma : {"PRAGMA journal_mode = 'WAL'", "PRAGMA synchronous = 'NORMAL'",
                             "PRAGMA foreign_keys = 'ON'"}) {
    if (auto done = exec(db, pragma); !done) return done;
  }
  // Every page read from the file is decrypted; a page cache that holds a large vault's working
  // set keeps saves and lookups from paying that again. It changes nothing in the file.
  if (auto done = exec(db, "PRAGMA cache_size = -32768"); !done) return done;
  if (auto done = exec(db, schema::kScript.data()); !done) return done;
  for (std::string_view addition : schema::kColumnAdditions) {
    auto done = exec(db, addition.data());
    if (!done && done.error().detail.find("duplicate column") == std::string::npos) return done;
  }
  if (!register_rank_filter(db)) return std::unexpected(DbError::sqlite("full-text rank function unavailable"));
  // They only make reads faster: a vault that cannot take them (a full disk, say) still opens.
  for (std::string_view index : schema::kIndexAdditions) (void)exec(db, index.data());
  // The first write into an empty write-ahead log writes the log's header and waits for the disk
  // to hold it, which made the first save of every session many times slower than the next.
  // Writing the file header's user version back unchanged starts the log here instead (a row
  // rewritten with its own bytes would not: the page is left clean).
  start_write_ahead_log(db);
  return {};
}

// The database and its companion files are readable by this user alone, whatever the umask: the
// file is made (or narrowed) to 0600 before SQLite opens it, and SQLite gives the write-ahead log
// and the shared-memory file the mode of the database file when it makes them. Companions left
// by an earlier version are narrowed too. Failures are left to SQLite's own open to report.
void keep_private(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)::fchmod(fd, 0600);
  ::close(fd);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    (void)::chmod((path.string() + suffix).c_str(), 0600);
  }
}

}  // namespace

std::string DbError::message() const {
  switch (kind) {
    case Kind::Sqlite:
      return "sqlite: " + detail;
    case Kind::Io:
      return "io: " + detail;
    case Kind::WrongKey:
      return "wrong passphrase";
  }
  return "sqlite: " + detail;
}

DbResult<Db> Db::open(const std::filesystem::path& path, std::string_view passphrase) {
  if (path.has_parent_path()) {
    if (auto failed = create_private_folder(path.parent_path())) {
      return std::unexpected(DbError{DbError::Kind::Io, failed.message()});
    }
  }
  keep_private(path);
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &raw, flags, nullptr) != SQLITE_OK) {
    DbError error = raw != nullptr ? error_of(raw) : DbError::sqlite("out of memory");
    sqlite3_close_v2(raw);
    return std::unexpected(std::move(error));
  }
  Db db(raw);
  if (auto configured = configure(raw, passphrase); !configured) {
    return std::unexpected(configured.error());
  }
  return db;
}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Db::~Db() { sqlite3_close_v2(handle_); }

DbResult<Db::ChangeMark> Db::change_mark() {
  auto version = sql_of(*this).query_one("PRAGMA data_version", [](Row& row) { return row.integer(0); });
  if (!version) return std::unexpected(version.error());
  return ChangeMark{sqlite3_total_changes64(handle_), version->value_or(0)};
}

DbResult<void> Db::begin() { return exec(handle_, "BEGIN IMMEDIATE"); }

DbResult<void> Db::commit() { return exec(handle_, "COMMIT"); }

void Db::roll_back() { (void)exec(handle_, "ROLLBACK"); }

DbResult<void> Sql::execute_script(std::string_view sql) {
  return exec(handle_, std::string(sql).c_str());
}

std::int64_t Sql::changes() const { return sqlite3_changes64(handle_); }

DbError Sql::last_error() const { return error_of(handle_); }

DbResult<detail::StatementHandle> Sql::prepare_raw(std::string_view sql, int parameter_count) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    return std::unexpected(last_error());
  }
  detail::StatementHandle statement(raw);
  if (statement == nullptr) return std::unexpected(DbError::sqlite("empty statement"));
  const int declared = sqlite3_bind_parameter_count(raw);
  if (declared != parameter_count) {
    return std::unexpected(DbError::sqlite(fmt::format(
        "statement declares {} parameters but {} were supplied", declared, parameter_count)));
  }
  return statement;
}

DbResult<bool> Statement::step() {
  const int rc = sqlite3_step(handle_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(DbError::sqlite(sqlite3_errmsg(db_)));
}

namespace detail {

int bind_value(sqlite3_stmt* s, int index, std::nullptr_t, BindLifetime) {
  return sqlite3_bind_null(s, index);
}

int bind_value(sqlite3_stmt* s, int index, std::int64_t value, BindLifetime) {
  return sqlite3_bind_int64(s, index, value);
}

int bind_value(sqlite3_stmt* s, int index, double value, BindLifetime) {
  return sqlite3_bind_double(s, index, value);
}

int bind_value(sqlite3_stmt* s, int index, std::string_view value, BindLifetime lifetime) {
  return sqlite3_bind_text64(s, index, value.data(), value.size(),
                             lifetime == BindLifetime::Copied ? SQLITE_TRANSIENT : SQLITE_STATIC,
                             SQLITE_UTF8);
}

int bind_value(sqlite3_stmt* s, int index, ByteView value, BindLifetime lifetime) {
  // A zero-length blob must still be a BLOB, not NULL, so never pass a null pointer.
  static const std::uint8_t kEmpty = 0;
  const void* data = value.empty() ? &kEmpty : value.data();
  return sqlite3_bind_blob64(s, index, data, value.size(),
                             lifetime == BindLifetime::Copied ? SQLITE_TRANSIENT : SQLITE_STATIC);
}

}  // namespace detail

bool Row::is_null(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool Row::expect(int column, int type) {
  if (error_) return false;
  const int actual = sqlite3_column_type(statement_, column);
  if (actual == type) return true;
  error_ = DbError::sqlite(fmt::format("column {} holds {}, expected {}", column,
                                       storage_class_name(actual), storage_class_name(type)));
  return false;
}

std::string Row::text(int column) {
  if (!expect(column, SQLITE_TEXT)) return {};
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return {data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::string_view Row::text_view(int column) {
  if (!expect(column, SQLITE_TEXT)) return {};
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return {data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

Bytes Row::blob(int column) {
  if (!expect(column, SQLITE_BLOB)) return {};
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  return data == nullptr ? Bytes{} : Bytes(data, data + size);
}

std::int64_t Row::integer(int column) {
  if (!expect(column, SQLITE_INTEGER)) return 0;
  return sqlite3_column_int64(statement_, column);
}

double Row::real(int column) {
  if (!error_ && sqlite3_column_type(statement_, column) == SQLITE_INTEGER) {
    return static_cast<double>(sqlite3_column_int64(statement_, column));
  }
  if (!expect(column, SQLITE_FLOAT)) return 0;
  return sqlite3_column_double(statement_, column);
}

std::optional<std::string> Row::optional_text(int column) {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<Bytes> Row::optional_blob(int column) {
  if (is_null(column)) return std::nullopt;
  return blob(column);
}

std::optional<std::int64_t> Row::optional_integer(int column) {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

std::optional<double> Row::optional_real(int column) {
  if (is_null(column)) return std::nullopt;
  return real(column);
}

}  // namespace quorvel::store
