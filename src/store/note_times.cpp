#include "store/note_times.hpp"

namespace quorvel::store {

DbResult<std::optional<NotePresence>> note_presence(Db& db, std::string_view id) {
  return db.query_one(
      "SELECT CASE WHEN typeof(updated_at) = 'integer' THEN updated_at ELSE 0 END FROM notes WHERE id = ?1",
      [](Row& row) { return NotePresence{row.integer(0)}; }, id);
}

}  // namespace quorvel::store
