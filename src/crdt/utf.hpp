#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::crdt {

// Invalid sequences become U+FFFD, one per maximal ill-formed subpart (as TextDecoder does).
std::u16string utf8_to_utf16(std::string_view text);

// Refuses overlong forms, surrogate code points and values above U+10FFFF.
std::optional<std::u16string> utf8_to_utf16_strict(std::string_view text);

// Lone surrogates become U+FFFD (EF BF BD), as TextEncoder does; never WTF-8.
void append_utf8(std::string& out, std::u16string_view text);
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace quorvel::crdt
