#pragma once

#include <cstddef>
#include <cstdint>

// Block-at-a-time kernels for runs of one UTF-8 sequence length, the bulk of text in one script.
// Each converts whole blocks from the start of its input for as long as every character of a block
// is well-formed and of its length, and returns how many input elements it consumed (0 when the
// first block does not qualify); the caller converts what is left one character at a time.
// They may write a block's worth beyond what they report; callers leave that room.
namespace quorvel::crdt {

// Two-byte forms (U+0080..U+07FF: accented Latin, Greek, Cyrillic, Hebrew, Arabic), 16 bytes = 8
// units.
std::size_t widen_two_byte_run(const std::uint8_t* in, std::size_t n, char16_t* out);
std::size_t narrow_two_byte_run(const char16_t* in, std::size_t n, char* out);

// Three-byte forms (the rest of the BMP but surrogates: CJK, kana, Hangul, Indic scripts),
// 12 bytes = 4 units. Writes up to 16 bytes past the reported run.
std::size_t widen_three_byte_run(const std::uint8_t* in, std::size_t n, char16_t* out);
std::size_t narrow_three_byte_run(const char16_t* in, std::size_t n, char* out);

}  // namespace quorvel::crdt
