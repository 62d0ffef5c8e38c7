#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::crdt {

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

inline bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Invalid sequences become U+FFFD, one per maximal ill-formed subpart (as TextDecoder does).
std::u16string utf8_to_utf16(std::string_view text);

// Refuses overlong forms, surrogate code points and values above U+10FFFF.
std::optional<std::u16string> utf8_to_utf16_strict(std::string_view text);

// Lone surrogates become U+FFFD (EF BF BD), as TextEncoder does; never WTF-8.
void append_utf8(std::string& out, std::u16string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// UTF-8 of a sequence of UTF-16 pieces, exactly as of their concatenation: a surrogate pair cut
// between two pieces still becomes one code point.
class Utf8Appender {
 public:
  explicit Utf8Appender(std::string& out) : out_(out) {}
  void append(std::u16string_view piece);
  // Well-formed UTF-8 as it is; it starts with a whole character, so a held high surrogate stays lone.
  void append_utf8(std::string_view piece);
  void finish();

 private:
  std::string& out_;
  char16_t held_ = 0;  // a high surrogate that ended the previous piece
};

}  // namespace quorvel::crdt
