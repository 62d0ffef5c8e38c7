#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/db.hpp"

namespace quorvel::store {

// The note's update time, trashed notes included; absent when no note has the id.
DbResult<std::optional<std::int64_t>> note_updated_at(Db& db, std::string_view id);

}  // namespace quorvel::store
