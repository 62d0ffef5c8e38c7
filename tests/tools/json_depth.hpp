#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel::tools {

// Parsing deeply nested JSON is fine, but copying or printing the value recurses once per level,
// so the tools refuse such a request before they parse it. No real request comes near the bound.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Whether arrays and objects open inside one another more than `limit` deep. Brackets inside
// strings do not count; the text need not be valid JSON.
inline bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace quorvel::tools
