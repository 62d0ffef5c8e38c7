#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"

namespace quorvel::notes {

using quorvel::trim_white_space;

// The plain text of a note body as the full-text index keeps it: tags dropped, six character
// references decoded.
std::string strip_html(std::string_view text);

// The stored tags text ("a,b") as a list: pieces trimmed of Unicode white space, empty ones
// dropped, order and repeats kept.
std::vector<std::string> parse_tags(std::string_view text);

// The stored form of a tag list: items trimmed, empty ones dropped, joined with ",".
std::string join_tags(const std::optional<std::vector<std::string>>& tags);

}  // namespace quorvel::notes
