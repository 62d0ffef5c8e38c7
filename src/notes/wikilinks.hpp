#pragma once

#include <string_view>
#include <vector>

namespace quorvel::notes {

// The targets of the body's links, untrimmed, in order: the leftmost-first, non-overlapping
// matches of \[\[([^\]|]+?)(?:\|[^\]]+)?\]\] and their first group.
std::vector<std::string_view> wikilink_targets(std::string_view body);

}  // namespace quorvel::notes
