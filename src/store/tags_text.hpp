#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"

namespace quorvel::store {

// A note's tags are kept in one text column, "a,b". Every reader takes the same rule: split at
// ",", pieces trimmed of Unicode white space, empty pieces no tags, order and repeats kept. The
// writers differ by where the list comes from, each named below.

// Calls `visit(tag)` for each tag of the stored text, as a view into it.
template <class Visit>
void for_each_tag(std::string_view text, Visit visit) {
  while (true) {
    const auto comma = text.find(',');
    const std::string_view tag = trim_white_space(text.substr(0, comma));
    if (!tag.empty()) visit(tag);
    if (comma == std::string_view::npos) return;
    text.remove_prefix(comma + 1);
  }
}

// The stored text as a list.
std::vector<std::string> parse_tags(std::string_view text);

// A list typed by the user: items trimmed, empty ones dropped, joined with ",".
std::string join_tags(std::span<const std::string> tags);

// The list of a note pulled from the web service, joined with "," as it comes, so that the row
// compares equal to the service's copy on the next pull.
std::string join_pulled_tags(std::span<const std::string> tags);

// The tags value of a note file's front matter, such as "[a, b c,,d]", as the stored text
// "a,b,c,d": brackets around it dropped, items split at white space and commas, empty ones dropped.
std::string tags_from_front_matter(std::string_view value);

}  // namespace quorvel::store
