/*
 * Trims, counts and repairs UTF-8 text with ICU. Trimming and counting step through the bytes with
 * ICU's macros, which give a negative code point for an ill-formed sequence, while repairing goes
 * through UTF-16 and back.
 */
#include "common/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "common/bytes.hpp"

namespace quorvel {
namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

// The result is a view into the caller's bytes, so it must not outlive them. For the bytes 20 C2
// A0 61 20, start stops at 3 and end at 4, leaving "a".
std::string_view trim_white_space(std::string_view text) {
  const std::uint8_t* s = bytes_of(text);
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 c = 0;
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(s, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::size_t code_point_count(std::string_view text) {
  const std::uint8_t* s = bytes_of(text);
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t count = 0;
  for (std::int32_t at = 0; at < length; ++count) {
    UChar32 c = 0;
    U8_NEXT(s, at, length, c);
  }
  return count;
}

// Every invalid sequence becomes U+FFFD, one per maximal ill-formed subpart. The text may be a
// secret (a passphrase from the credential store), so the intermediate copy is wiped.
std::string utf8_lossy(std::string_view bytes) {
  // A byte of input yields at most one UTF-16 unit, and the extra unit leaves room for the
  // terminator.
  std::vector<UChar> utf16(bytes.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, bytes.data(),
                       static_cast<int32_t>(bytes.size()), 0xFFFD, nullptr, &status);
  std::string out;
  if (U_SUCCESS(status)) {
    // One UTF-16 unit needs at most three bytes of UTF-8. The bytes 61 FF become two units, so six
    // bytes are reserved and four are kept: one for "a" and three for U+FFFD.
    out.resize(static_cast<std::size_t>(length) * 3);
    int32_t written = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, utf16.data(), length, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(written) : 0);
  }
  wipe(utf16.data(), utf16.size() * sizeof(UChar));
  return out;
}

}  // namespace quorvel
