#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Drops Unicode White_Space at both ends. Bytes that are not valid UTF-8 count as text, so
// trimming stops at them.
std::string_view trim_white_space(std::string_view text);

// Valid UTF-8 unchanged; each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quorvel
