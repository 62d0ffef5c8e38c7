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

}  // namespace quorvel::notes
