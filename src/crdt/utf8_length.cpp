#include "crdt/utf8_length.hpp"

#include <cstring>
#include <initializer_list>

#include "crdt/utf.hpp"

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define QUORVEL_UTF8_LENGTH_X86 1
#endif

namespace quorvel::crdt {

#if defined(QUORVEL_UTF8_LENGTH_X86)
namespace {

// Every error a pair of neighbouring bytes can show, one bit each. Three look-ups by nibble (the
// previous byte's high and low nibble, this byte's high nibble) give the errors each allows; a
// pair is wrong when a bit survives all three. Sequences longer than two bytes are checked by
// where their third and fourth bytes must be continuation bytes.
constexpr std::uint8_t kTooShort = 1 << 0;   // a lead or ASCII byte where a continuation is due
constexpr std::uint8_t kTooLong = 1 << 1;    // a continuation byte after ASCII
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90..BF, F5..FF 90..BF
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0, C1
// F5..FF 80..8F and F0 80..8F share a bit: the previous byte's low nibble tells them apart.
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;
// A continuation byte after another: an error unless a lead two or three bytes back expects it.
constexpr std::uint8_t kTwoConts = 1 << 7;
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__m128i bytes(std::uint8_t v) {
  return _mm_set1_epi8(static_cast<char>(v));
}

__m128i table(std::initializer_list<std::uint8_t> entries) {
  alignas(16) std::uint8_t lanes[16] = {};
  std::size_t i = 0;
  for (std::uint8_t entry : entries) lanes[i++] = entry;
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

struct Checker {
  __m128i previous_high;
  __m128i previous_low;
  __m128i current_high;
  __m128i previous = _mm_setzero_si128();
  __m128i error = _mm_setzero_si128();

  Checker()
      : previous_high(table({kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                             kTooLong, kTwoConts, kTwoConts, kTwoConts, kTwoConts,
                             kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                             kTooShort | kTooLarge | kTooLarge1000 | kOverlong4})),
        previous_low(table(
            {kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
             kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000,
             kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
             kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
             kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
             kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
             kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000})),
        current_high(table(
            {kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
             kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
             kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
             kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
             kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge, kTooShort, kTooShort,
             kTooShort, kTooShort})) {}

  __attribute__((target("ssse3"))) void check(__m128i block) {
    const __m128i low_nibbles = bytes(0x0F);
    const __m128i before1 = _mm_alignr_epi8(block, previous, 15);
    const __m128i pairs = _mm_and_si128(
        _mm_and_si128(
            _mm_shuffle_epi8(previous_high, _mm_and_si128(_mm_srli_epi16(before1, 4), low_nibbles)),
            _mm_shuffle_epi8(previous_low, _mm_and_si128(before1, low_nibbles))),
        _mm_shuffle_epi8(current_high, _mm_and_si128(_mm_srli_epi16(block, 4), low_nibbles)));
    // Bytes two after a three- or four-byte lead, or three after a four-byte lead, are the
    // continuation bytes whose pair with the byte before them is rightly two continuation bytes.
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(block, previous, 14), bytes(0xE0 - 0x80));
    const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(block, previous, 13), bytes(0xF0 - 0x80));
    const __m128i due = _mm_and_si128(_mm_or_si128(third, fourth), bytes(0x80));
    error = _mm_or_si128(error, _mm_xor_si128(due, pairs));
    previous = block;
  }
};

// Units per block: one per byte that starts a character, one more per four-byte lead (a pair).
struct Counter {
  __m128i lanes = _mm_setzero_si128();  // per-lane counts; at most 2 per block, flushed in time
  __m128i total = _mm_setzero_si128();  // two 64-bit sums
  std::size_t blocks = 0;

  void count(__m128i block) {
    // As signed bytes, continuation bytes 80..BF are the values up to -65, below ASCII and leads.
    const __m128i starts = _mm_cmpgt_epi8(block, bytes(0xBF));
    const __m128i four_byte = _mm_cmpeq_epi8(_mm_max_epu8(block, bytes(0xF0)), block);
    lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, starts), four_byte);
    if (++blocks % 120 == 0) flush();
  }
  void flush() {
    total = _mm_add_epi64(total, _mm_sad_epu8(lanes, _mm_setzero_si128()));
    lanes = _mm_setzero_si128();
  }
  std::uint64_t sum() {
    flush();
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(total)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
  }
};

bool has_ssse3() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported;
}

__attribute__((target("ssse3"))) std::optional<std::uint64_t> utf16_length_ssse3(
    const std::uint8_t* in, std::size_t n) {
  Checker checker;
  Counter counter;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    checker.check(block);
    counter.count(block);
  }
  std::uint64_t units = counter.sum();
  // The rest padded with ASCII zeros, which are not counted; then a block of zeros, which fails
  // a sequence cut off by the end of the text.
  alignas(16) std::uint8_t rest[16] = {};
  if (n > i) std::memcpy(rest, in + i, n - i);
  for (std::size_t k = 0; k < n - i; ++k) units += ((rest[k] & 0xC0) != 0x80) + (rest[k] >= 0xF0);
  checker.check(_mm_load_si128(reinterpret_cast<const __m128i*>(rest)));
  checker.check(_mm_setzero_si128());
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(checker.error, _mm_setzero_si128())) != 0xFFFF)
    return std::nullopt;
  return units;
}

}  // namespace

std::optional<std::uint64_t> utf16_length_strict(std::string_view text) {
  if (has_ssse3())
    return utf16_length_ssse3(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  auto units = utf8_to_utf16_strict(text);
  if (!units) return std::nullopt;
  return units->size();
}

#else  // Without the block check the text is converted to learn its length.

std::optional<std::uint64_t> utf16_length_strict(std::string_view text) {
  auto units = utf8_to_utf16_strict(text);
  if (!units) return std::nullopt;
  return units->size();
}

#endif

std::optional<std::size_t> utf8_units_end(std::string_view text, std::size_t at,
                                          std::uint64_t units) {
  while (units > 0) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead >= 0xF0) {
      if (units == 1) return std::nullopt;
      units -= 2;
      at += 4;
    } else {
      units -= 1;
      at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    }
  }
  return at;
}

}  // namespace quorvel::crdt
