/*
 * Appends JSON string literals, or null for an absent optional, straight to the caller's buffer.
 */
#include "sync/json_write.hpp"

#include <fmt/format.h>

namespace quorvel::sync {

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
    // control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the stretch since the last escape: for a"b this appends a at i = 1, and the append
    // after the loop adds b.
    out.append(text.substr(plain_from, i - plain_from));
    plain_from = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: out += fmt::format("\\u{:04x}", c); break;
    }
  }
  out.append(text.substr(plain_from));
  out += '"';
}

void append_json_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace quorvel::sync
