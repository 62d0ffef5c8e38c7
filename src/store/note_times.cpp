#include "store/note_times.hpp"

namespace quorvel::store {

DbResult<std::optional<std::int64_t>> note_updated_at(Db& db, std::string_view id) {
  return db.query_one("SELECT updated_at FROM notes WHERE id = ?1",
                      [](Row& row) { return row.integer(0); }, id);
}

}  // namespace quorvel::store
