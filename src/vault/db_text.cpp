/*
 * Helpers for UTF-8 text: trimming white space at both ends, escaping for a LIKE pattern and
 * replacing malformed bytes.
 */
#include "vault/db_text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace quorvel::vault {
namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  const std::uint8_t* s = bytes_of(text);
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    // A malformed sequence gives a negative code point and ends the trimming, so broken bytes stay
    // in the text.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c = 0;
    // Steps back over one whole character, but not past the start found above.
    U8_PREV(s, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The backslash is escaped too, so that it matches itself: 50%_a becomes 50\%\_a. The query
    // must name the backslash as its escape character.
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Decoding to UTF-16 puts U+FFFD where bytes are malformed; valid text comes back unchanged.
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(bytes.data(), static_cast<std::int32_t>(bytes.size())))
      .toUTF8String(out);
  return out;
}

}  // namespace quorvel::vault
