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

}  // namespace quorvel::store
