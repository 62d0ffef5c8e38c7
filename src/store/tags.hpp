#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/db.hpp"

namespace quorvel::store {

struct TagCount {
  std::string tag;
  std::int64_t count = 0;
};

// Every distinct tag of every note, trashed ones included, bytewise ascending, with the number of
// times it is written. Entries are trimmed of white space; empty entries are no tags.
DbResult<std::vector<TagCount>> list_tags(Db& db);

}  // namespace quorvel::store
