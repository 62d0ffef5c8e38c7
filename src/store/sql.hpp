#pragma once

// The statements of the vault file: only the store's own files include this header, so that
// every read and write of another module goes through one of the store's named functions.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "store/db.hpp"

namespace quorvel::store {

// Reads the columns of the current row with strict storage classes. The first failed read is
// kept and later reads return empty values, so a row is read field by field and checked once.
class Row {
 public:
  explicit Row(sqlite3_stmt* statement) : statement_(statement) {}

  std::string text(int column);
  // The text in the statement's own buffer: valid until the next step or read of the column.
  std::string_view text_view(int column);
  Bytes blob(int column);
  std::int64_t integer(int column);
  double real(int column);
  bool boolean(int column) { return integer(column) != 0; }
  std::optional<std::string> optional_text(int column);
  std::optional<Bytes> optional_blob(int column);
  std::optional<std::int64_t> optional_integer(int column);
  std::optional<double> optional_real(int column);

  const std::optional<DbError>& error() const { return error_; }

 private:
  bool expect(int column, int type);
  bool is_null(int column) const;

  sqlite3_stmt* statement_;
  std::optional<DbError> error_;
};

namespace detail {

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// How a bound value's bytes are handed over: kept by reference while the caller's arguments are
// alive, copied when the statement outlives them.
enum class BindLifetime { Borrowed, Copied };

int bind_value(sqlite3_stmt* s, int index, std::nullptr_t, BindLifetime);
int bind_value(sqlite3_stmt* s, int index, std::int64_t value, BindLifetime);
int bind_value(sqlite3_stmt* s, int index, double value, BindLifetime);
int bind_value(sqlite3_stmt* s, int index, std::string_view value, BindLifetime lifetime);
int bind_value(sqlite3_stmt* s, int index, ByteView value, BindLifetime lifetime);

template <class T>
int bind_value(sqlite3_stmt* s, int index, const T& value, BindLifetime lifetime) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, const char*> ||
                std::is_array_v<T>) {
    return bind_value(s, index, std::string_view(value), lifetime);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return bind_value(s, index, ByteView(value), lifetime);
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return bind_value(s, index, static_cast<std::int64_t>(value), lifetime);
  } else if constexpr (std::is_same_v<T, bool>) {
    return bind_value(s, index, static_cast<std::int64_t>(value ? 1 : 0), lifetime);
  } else {
    static_assert(sizeof(T) == 0, "no database binding for this type");
  }
}

template <class T>
int bind_value(sqlite3_stmt* s, int index, const std::optional<T>& value, BindLifetime lifetime) {
  if (!value) return bind_value(s, index, nullptr, lifetime);
  return bind_value(s, index, *value, lifetime);
}

}  // namespace detail

// A prepared statement with its parameters bound.
class Statement {
 public:
  explicit Statement(detail::StatementHandle handle, sqlite3* db)
      : handle_(std::move(handle)), db_(db) {}

  // True while a row is ready to read, false once the statement is done.
  DbResult<bool> step();
  Row row() { return Row(handle_.get()); }

 private:
  detail::StatementHandle handle_;
  sqlite3* db_;
};

// The statements run on one connection. Every statement is prepared anew, checked for its
// parameter count and bound positionally (?1, ?2, …).
class Sql {
 public:
  explicit Sql(sqlite3* handle) : handle_(handle) {}

  template <class... Params>
  DbResult<Statement> prepare(std::string_view sql, const Params&... params) {
    return prepare_bound(sql, detail::BindLifetime::Copied, params...);
  }

  // Runs a statement to its end.
  template <class... Params>
  DbResult<void> execute(std::string_view sql, const Params&... params) {
    auto statement = prepare_bound(sql, detail::BindLifetime::Borrowed, params...);
    if (!statement) return std::unexpected(statement.error());
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
    }
  }

  // The first row read with `read`, or none when there is no row.
  template <class Read, class... Params>
  auto query_one(std::string_view sql, Read read, const Params&... params)
      -> DbResult<std::optional<std::invoke_result_t<Read, Row&>>> {
    auto statement = prepare_bound(sql, detail::BindLifetime::Borrowed, params...);
    if (!statement) return std::unexpected(statement.error());
    auto more = statement->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return std::nullopt;
    Row row = statement->row();
    auto value = read(row);
    if (row.error()) return std::unexpected(*row.error());
    return value;
  }

  // Every row, read with `read`; the first failing row ends the query with its error.
  template <class Read, class... Params>
  auto query_all(std::string_view sql, Read read, const Params&... params)
      -> DbResult<std::vector<std::invoke_result_t<Read, Row&>>> {
    std::vector<std::invoke_result_t<Read, Row&>> rows;
    auto done = query_each(
        sql, read, [&](std::invoke_result_t<Read, Row&>&& value) { rows.push_back(std::move(value)); }, params...);
    if (!done) return std::unexpected(done.error());
    return rows;
  }

  // Every row, read with `read` and handed to `take` as it comes; the first failing row ends the
  // query with its error.
  template <class Read, class Take, class... Params>
  DbResult<void> query_each(std::string_view sql, Read read, Take take, const Params&... params) {
    auto statement = prepare_bound(sql, detail::BindLifetime::Borrowed, params...);
    if (!statement) return std::unexpected(statement.error());
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) return {};
      Row row = statement->row();
      auto value = read(row);
      if (row.error()) return std::unexpected(*row.error());
      take(std::move(value));
    }
  }

  // The rows whose columns read, read with `read`, for listings that carry on past a damaged row:
  // an unreadable row is passed over and counted. A failure while stepping is an error like any
  // other, never the end of the list: the rows past it are unknown.
  template <class Read>
  auto query_readable(std::string_view sql, Read read) -> DbResult<ReadableRows<std::invoke_result_t<Read, Row&>>> {
    ReadableRows<std::invoke_result_t<Read, Row&>> readable;
    auto statement = prepare_bound(sql, detail::BindLifetime::Borrowed);
    if (!statement) return std::unexpected(statement.error());
    while (true) {
      auto more = statement->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) return readable;
      Row row = statement->row();
      auto value = read(row);
      if (row.error()) {
        ++readable.unreadable;
      } else {
        readable.rows.push_back(std::move(value));
      }
    }
  }

  // Runs several statements without parameters.
  DbResult<void> execute_script(std::string_view sql);

  // Rows changed by the last finished INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

  sqlite3* handle() const { return handle_; }

 private:
  DbResult<detail::StatementHandle> prepare_raw(std::string_view sql, int parameter_count);
  DbError last_error() const;

  template <class... Params>
  DbResult<Statement> prepare_bound(std::string_view sql, [[maybe_unused]] detail::BindLifetime lifetime,
                                    const Params&... params) {
    auto handle = prepare_raw(sql, static_cast<int>(sizeof...(Params)));
    if (!handle) return std::unexpected(handle.error());
    int index = 0;
    int rc = SQLITE_OK;
    ((rc == SQLITE_OK ? (rc = detail::bind_value(handle->get(), ++index, params, lifetime)) : rc),
     ...);
    if (rc != SQLITE_OK) return std::unexpected(last_error());
    return Statement(std::move(*handle), handle_);
  }

  sqlite3* handle_;
};

// The statements of the connection the handle carries.
inline Sql sql_of(Db& db) { return Sql(db.handle_); }

}  // namespace quorvel::store
