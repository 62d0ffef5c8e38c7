#include "crdt/utf.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#include "crdt/utf_runs.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::crdt {
namespace {

constexpr char16_t kReplacement = kReplacementCharacter;
// How many characters of a run go one by one between two tries of whole blocks.
constexpr std::size_t kCharactersBetweenBlocks = 16;

// Decodes one code point at text[i]; on an ill-formed sequence returns nullopt and sets
// `consumed` to the length of its maximal subpart (at least 1). The careful path: only ill-formed
// or cut-off input reaches it.
std::optional<char32_t> decode_one(std::string_view text, std::size_t i, std::size_t& consumed) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  consumed = 1;
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t cp;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return std::nullopt;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= text.size()) return std::nullopt;
    const std::uint8_t b = byte(i + k);
    if (b < lo || b > hi) return std::nullopt;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    consumed = k + 1;
  }
  return cp;
}

inline std::uint32_t load32(const void* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;  // little-endian: the first byte is the lowest
}

inline void store32(void* p, std::uint32_t word) {
  std::memcpy(p, &word, sizeof word);
}

// By the count of leading one bits of a lead byte: the shape of its sequence's bytes in a
// little-endian word, the lead's payload bits, how far a four-byte form's payload shifts down to
// this length, and the least code point of the length (an overlong form decodes below it).
// Counts other than 2 to 4 never lead a sequence: their shape cannot match.
struct Form {
  std::uint32_t mask, shape, payload, shift, least;
};
constexpr Form kNoForm = {0, 1, 0, 0, 0};
constexpr Form kForms[9] = {kNoForm,
                            kNoForm,
                            {0xC0E0, 0x80C0, 0x1F, 12, 0x80},
                            {0xC0C0F0, 0x8080E0, 0x0F, 6, 0x800},
                            {0xC0C0C0F8, 0x808080F0, 0x07, 0, 0x10000},
                            kNoForm,
                            kNoForm,
                            kNoForm,
                            kNoForm};

// The length of the well-formed multi-byte sequence that starts the 4-byte little-endian `word`,
// with its code point in `cp`, or 0 when it is ill-formed. One table look-up instead of a branch
// per length, so that text switching between scripts costs no mispredictions.
inline std::size_t decode_multi(std::uint32_t word, char32_t& cp) {
  const int ones = std::countl_one(static_cast<std::uint8_t>(word));
  const Form& form = kForms[ones];
  // All four bytes' payload as if it were a four-byte form, then shifted down to the real length.
  const std::uint32_t bits = ((word & form.payload) << 18) | ((word & 0x3F00) << 4) |
                             ((word >> 10) & 0xFC0) | ((word >> 24) & 0x3F);
  cp = bits >> form.shift;
  const bool valid = (word & form.mask) == form.shape && cp >= form.least && cp <= 0x10FFFF &&
                     (cp & 0xFFFFF800) != 0xD800;
  return valid ? static_cast<std::size_t>(ones) : 0;
}

// Widens the run of ASCII bytes at the start of in[0, n) into units and returns its length. It may
// write up to 16 more units beyond the run, never more than n in all; later writes replace them.
inline std::size_t widen_ascii(const std::uint8_t* in, std::size_t n, char16_t* w) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i + 8), _mm_unpackhi_epi8(v, zero));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (high != 0) return i + static_cast<std::size_t>(std::countr_zero(high));
  }
#endif
  for (; i < n && in[i] < 0x80; ++i) w[i] = in[i];
  return i;
}

template <bool Strict>
std::optional<std::u16string> convert(std::string_view text) {
  std::u16string out;
  bool valid = true;
  // Never more units than bytes, and one of room for the low half of a pair written ahead;
  // resize_and_overwrite spares zero-filling megabytes first.
  out.resize_and_overwrite(text.size() + 1, [&](char16_t* begin, std::size_t) -> std::size_t {
    char16_t* w = begin;
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
      const std::size_t ascii = widen_ascii(in + i, n - i, w);
      i += ascii;
      w += ascii;
      // A run of other characters. Whole blocks are tried where the run starts and every few
      // characters after: a counter, not the characters' lengths, decides, so that text switching
      // between scripts costs no mispredicted branch on them.
      for (std::size_t tried = 0; i < n && in[i] >= 0x80; ++tried) {
        // Bytes 2, 5 and 8 ahead outside ASCII too: a run at least that long, worth the call.
        if (tried % kCharactersBetweenBlocks == 0 && n - i >= 16 && in[i] < 0xF0 &&
            (in[i + 2] & in[i + 5] & in[i + 8] & 0x80)) {
          const std::size_t length = in[i] < 0xE0 ? 2 : 3;
          const std::size_t run = length == 2 ? widen_two_byte_run(in + i, n - i, w)
                                              : widen_three_byte_run(in + i, n - i, w);
          if (run > 0) {
            i += run;
            w += run / length;
            continue;
          }
        }
        char32_t cp = 0;
        // The last three bytes go the careful way: a word would read past the end.
        std::size_t length = n - i >= 4 ? decode_multi(load32(in + i), cp) : 0;
        if (length == 0) {
          auto careful = decode_one(text, i, length);
          if (!careful) {
            if constexpr (Strict) {
              valid = false;
              return 0;
            }
            careful = kReplacement;
          }
          cp = *careful;
        }
        i += length;
        // Both halves of a pair are written either way, the low one over by the next character
        // when there is no pair: no branch on the script.
        const bool astral = cp >= 0x10000;
        const char32_t v = cp - 0x10000;
        w[0] = static_cast<char16_t>(astral ? 0xD800 + (v >> 10) : cp);
        w[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        w += astral ? 2 : 1;
      }
    }
    return static_cast<std::size_t>(w - begin);
  });
  if (!valid) return std::nullopt;
  return out;
}

// Narrows the run of ASCII units at the start of in[0, n) into bytes and returns its length. It may
// write up to 16 more bytes beyond the run, never more than 3 per unit of n in all.
inline std::size_t narrow_ascii(const char16_t* in, std::size_t n, char* w) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_packus_epi16(a, b));
    // Packing saturates as signed: units from U+8000 would pass for 0, so test the units.
    const __m128i wide = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i ascii = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, wide), zero),
                                          _mm_cmpeq_epi16(_mm_and_si128(b, wide), zero));
    const auto high = ~static_cast<unsigned>(_mm_movemask_epi8(ascii)) & 0xFFFFu;
    if (high != 0) return i + static_cast<std::size_t>(std::countr_zero(high));
  }
#endif
  for (; i < n && in[i] < 0x80; ++i) w[i] = static_cast<char>(in[i]);
  return i;
}

// Writes the UTF-8 of in[0, n) at out and returns its length; see append_utf8 for the room needed.
std::size_t encode_utf8(const char16_t* in, std::size_t n, char* out) {
  char* w = out;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t ascii = narrow_ascii(in + i, n - i, w);
    i += ascii;
    w += ascii;
    // As in decoding: whole blocks where the run starts and every few units after.
    for (std::size_t tried = 0; i < n && in[i] >= 0x80; ++tried) {
      char32_t c = in[i];
      if ((c & 0xF800) != 0xD800) {
        const std::size_t length = c < 0x800 ? 2 : 3;
        // Units 1, 3 and 6 ahead outside ASCII too: a run at least that long, worth the call.
        if (tried % kCharactersBetweenBlocks == 0 && n - i >= 8 && in[i + 1] >= 0x80 &&
            in[i + 3] >= 0x80 && in[i + 6] >= 0x80) {
          const std::size_t run = length == 2 ? narrow_two_byte_run(in + i, n - i, w)
                                              : narrow_three_byte_run(in + i, n - i, w);
          if (run > 0) {
            i += run;
            w += run * length;
            continue;
          }
        }
        // Both forms computed, one kept: no branch on the script.
        const std::uint32_t two = 0x80C0u | (c >> 6) | ((c & 0x3F) << 8);
        const std::uint32_t three =
            0x8080E0u | (c >> 12) | ((c << 2) & 0x3F00) | ((c & 0x3F) << 16);
        store32(w, length == 2 ? two : three);
        w += length;
        ++i;
        continue;
      }
      ++i;
      if (c <= 0xDBFF && i < n && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (in[i++] - 0xDC00);
        store32(w, 0x808080F0u | (c >> 18) | ((c >> 4) & 0x3F00) | ((c << 10) & 0x3F0000) |
                       ((c & 0x3F) << 24));
        w += 4;
        continue;
      }
      // A lone surrogate.
      store32(w, 0xBDBFEFu);
      w += 3;
    }
  }
  return static_cast<std::size_t>(w - out);
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) { return *convert<false>(text); }

std::optional<std::u16string> utf8_to_utf16_strict(std::string_view text) { return convert<true>(text); }

void append_utf8(std::string& out, std::u16string_view text) {
  const std::size_t start = out.size();
  // At most three bytes per unit (a pair is four bytes for two units), and room for the blocks
  // that are written whole past the end of what they hold.
  out.resize_and_overwrite(start + text.size() * 3 + 16, [&](char* begin, std::size_t) {
    return start + encode_utf8(text.data(), text.size(), begin + start);
  });
}

void Utf8Appender::append(std::u16string_view piece) {
  if (piece.empty()) return;
  if (held_ != 0) {
    const char16_t pair[2] = {held_, piece[0]};
    const bool joins = piece[0] >= 0xDC00 && piece[0] <= 0xDFFF;
    crdt::append_utf8(out_, std::u16string_view(pair, joins ? 2 : 1));
    if (joins) piece.remove_prefix(1);
    held_ = 0;
  }
  if (!piece.empty() && piece.back() >= 0xD800 && piece.back() <= 0xDBFF) {
    held_ = piece.back();
    piece.remove_suffix(1);
  }
  crdt::append_utf8(out_, piece);
}

void Utf8Appender::append_utf8(std::string_view piece) {
  if (piece.empty()) return;
  finish();
  out_ += piece;
}

void Utf8Appender::finish() {
  if (held_ != 0) crdt::append_utf8(out_, std::u16string_view(&held_, 1));
  held_ = 0;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  append_utf8(out, text);
  return out;
}

}  // namespace quorvel::crdt
