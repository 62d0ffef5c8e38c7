/*
 * Looks up a note's times by id, with a missing row giving an empty optional rather than an error.
 */
#include "store/note_times.hpp"

#include "store/sql.hpp"

namespace quorvel::store {

// The CASE turns a NULL or text time into 0 before it is read, so a note with a bad time still
// counts as present.
DbResult<std::optional<NotePresence>> note_presence(Db& db, std::string_view id) {
  return sql_of(db).query_one(
      "SELECT CASE WHEN typeof(updated_at) = 'integer' THEN updated_at ELSE 0 END FROM notes WHERE id = ?1",
      [](Row& row) { return NotePresence{row.integer(0)}; }, id);
}

DbResult<std::optional<NoteTimes>> load_note_times(Db& db, std::string_view id) {
  return sql_of(db).query_one(
      "SELECT original_updated_at, updated_at FROM notes WHERE id = ?1",
      [](Row& row) { return NoteTimes{row.optional_integer(0), row.integer(1)}; }, id);
}

DbResult<std::optional<std::int64_t>> load_note_updated_at(Db& db, std::string_view id) {
  return sql_of(db).query_one("SELECT updated_at FROM notes WHERE id = ?1", [](Row& row) { return row.integer(0); }, id);
}

}  // namespace quorvel::store
