#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/db.hpp"

namespace quorvel::store {

struct NotePresence {
  std::int64_t updated_at = 0;  // 0 when the stored value is not an integer
};

// Whether a note (trashed ones too) has the id, and its update time, without reading its
// document.
DbResult<std::optional<NotePresence>> note_presence(Db& db, std::string_view id);

struct NoteTimes {
  std::optional<std::int64_t> original_updated_at;  // the service's time of the last pull that wrote the note
  std::int64_t updated_at = 0;
};

// Absent only when no note has the id; a time that is not an integer is an error.
DbResult<std::optional<NoteTimes>> load_note_times(Db& db, std::string_view id);

// The update time alone, by the same rule.
DbResult<std::optional<std::int64_t>> load_note_updated_at(Db& db, std::string_view id);

}  // namespace quorvel::store
