#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Drops Unicode White_Space at both ends. Bytes that are not valid UTF-8 count as text, so
// trimming stops at them.
std::string_view trim_white_space(std::string_view text);

// The longest vault, folder or tag name a command takes, in code points. Every listing carries
// every name, so a name of megabytes would slow each one of them.
inline constexpr std::size_t kMaxNameLength = 1000;

// Code points, counting each ill-formed sequence as one, so invalid bytes cannot slip past a bound.
std::size_t code_point_count(std::string_view text);

// Valid UTF-8 unchanged; each ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quorvel
