#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/bytes.hpp"
#include "common/result.hpp"

struct sqlite3;

namespace quorvel::store {

struct DbError {
  enum class Kind { Sqlite, Io, WrongKey };
  Kind kind;
  std::string detail;

  std::string message() const;
  static DbError sqlite(std::string detail) { return {Kind::Sqlite, std::move(detail)}; }
};

template <class T>
using DbResult = Result<T, DbError>;

// A listing that passes over rows whose columns cannot be read, and says how many it passed over.
template <class T>
struct ReadableRows {
  std::vector<T> rows;
  std::int64_t unreadable = 0;
};

class Sql;

// One keyed connection to a vault file, as the modules above the store hold it: they hand it to
// the store's named functions and run transactions on it, and write no statement of their own.
// The statements themselves are the store's (store/sql.hpp).
class Db {
 public:
  static DbResult<Db> open(const std::filesystem::path& path, std::string_view passphrase);

  Db(Db&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Tells whether the file changed between two readings: rows changed through this connection
  // (triggers included) and the count of commits made by other connections.
  struct ChangeMark {
    std::int64_t own_changes = 0;
    std::int64_t data_version = 0;
    bool operator==(const ChangeMark&) const = default;
  };
  DbResult<ChangeMark> change_mark();

  // Runs `work` inside one transaction: committed when it succeeds, rolled back otherwise.
  template <class Work>
  auto transaction(Work work) -> std::invoke_result_t<Work> {
    if (auto begun = begin(); !begun) return std::unexpected(begun.error());
    auto result = work();
    if (!result) {
      roll_back();
      return result;
    }
    if (auto committed = commit(); !committed) {
      roll_back();
      return std::unexpected(committed.error());
    }
    return result;
  }

 private:
  explicit Db(sqlite3* handle) : handle_(handle) {}
  friend Sql sql_of(Db& db);

  DbResult<void> begin();
  DbResult<void> commit();
  void roll_back();

  sqlite3* handle_ = nullptr;
};

}  // namespace quorvel::store
