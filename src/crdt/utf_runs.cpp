/*
 * Converts runs of two- and three-byte UTF-8 to UTF-16 and back, a block of characters at a time.
 * Each kernel loads a block, tests that all its characters are well-formed and of the one length,
 * writes the converted block and moves on. The first block that fails the test, or too little
 * input for a full load, ends the run. The result is the input consumed, in bytes when widening
 * and in units when narrowing; 0 leaves the character to the caller's scalar code, which also
 * judges ill-formed input.
 */
#include "crdt/utf_runs.hpp"

#include <bit>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define QUORVEL_UTF_X86 1
#endif

namespace quorvel::crdt {

#if defined(QUORVEL_UTF_X86)
namespace {

// These pointers go only to unaligned loads and stores, so callers may pass any address.
const __m128i* block(const void* p) {
  return static_cast<const __m128i*>(p);
}
__m128i* block(void* p) {
  return static_cast<__m128i*>(p);
}
__m128i u16s(std::uint16_t v) {
  return _mm_set1_epi16(static_cast<short>(v));
}
__m128i u32s(std::uint32_t v) {
  return _mm_set1_epi32(static_cast<int>(v));
}
// Expects a comparison result, where a lane is all ones or all zeros; one failed lane makes it
// false.
bool all(__m128i lanes) {
  return _mm_movemask_epi8(lanes) == 0xFFFF;
}

// Shuffles need SSSE3, which the x86-64 baseline lacks: those kernels are chosen at run time.
bool has_ssse3() {
  // The processor is asked once, on the first call, and the answer is kept.
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported;
}

// Gathers 12 bytes, four three-byte forms, into four 32-bit lanes (byte 3 of each lane zero).
__attribute__((target("ssse3"))) std::size_t widen_three_ssse3(const std::uint8_t* in,
                                                               std::size_t n, char16_t* out) {
  const __m128i gather = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i low_halves =
      _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t i = 0;
  // A step uses 12 bytes but loads 16, so the bound is 16 to keep the load inside the input.
  for (; i + 16 <= n; i += 12, out += 4) {
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(block(in + i)), gather);
    const __m128i shaped = _mm_cmpeq_epi32(_mm_and_si128(v, u32s(0x00C0C0F0)), u32s(0x008080E0));
    // For E2 82 AC the lane is 0x00AC82E2: 0x2000 from the lead, 0x80 from the middle byte and
    // 0x2C from the last give U+20AC.
    const __m128i cp = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, u32s(0x0F)), 12),
                                                 _mm_srli_epi32(_mm_and_si128(v, u32s(0x3F00)), 2)),
                                    _mm_and_si128(_mm_srli_epi32(v, 16), u32s(0x3F)));
    // Overlong forms decode below U+0800; surrogates are U+D800..U+DFFF, i.e. cp >> 11 == 0x1B.
    const __m128i overlong = _mm_cmplt_epi32(cp, u32s(0x800));
    const __m128i surrogate = _mm_cmpeq_epi32(_mm_srli_epi32(cp, 11), u32s(0x1B));
    // Tested before the store, so one bad character rejects all four and nothing of that block is
    // written.
    if (!all(_mm_andnot_si128(_mm_or_si128(overlong, surrogate), shaped))) break;
    _mm_storel_epi64(block(out), _mm_shuffle_epi8(cp, low_halves));
  }
  return i;
}

// Spreads four units over 32-bit lanes as their three UTF-8 bytes and packs the lanes to 12 bytes.
__attribute__((target("ssse3"))) __m128i three_bytes_of(__m128i units32) {
  const __m128i compact = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  // The reverse of widening: U+20AC becomes the lane 0x00AC82E2, in memory E2 82 AC and a zero
  // byte that the shuffle drops.
  const __m128i bytes =
      _mm_or_si128(_mm_or_si128(u32s(0x008080E0), _mm_srli_epi32(units32, 12)),
                   _mm_or_si128(_mm_and_si128(_mm_slli_epi32(units32, 2), u32s(0x3F00)),
                                _mm_slli_epi32(_mm_and_si128(units32, u32s(0x3F)), 16)));
  return _mm_shuffle_epi8(bytes, compact);
}

__attribute__((target("ssse3"))) std::size_t narrow_three_ssse3(const char16_t* in, std::size_t n,
                                                                char* out) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8, out += 24) {
    const __m128i units = _mm_loadu_si128(block(in + i));
    // Below U+0800 the top five bits are clear; a surrogate's are 11011.
    const __m128i top = _mm_and_si128(units, u16s(0xF800));
    if (_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(top, zero), _mm_cmpeq_epi16(top, u16s(0xD800)))) != 0)
      break;
    _mm_storeu_si128(block(out), three_bytes_of(_mm_unpacklo_epi16(units, zero)));
    // Must follow the first store, whose last four bytes are zeros that this one overwrites. Its
    // own four extra bytes land past the 24 produced, so the output needs that much spare room.
    _mm_storeu_si128(block(out + 12), three_bytes_of(_mm_unpackhi_epi16(units, zero)));
  }
  return i;
}

}  // namespace

// A little-endian 16-bit lane holds the lead byte low and the continuation byte high.
std::size_t widen_two_byte_run(const std::uint8_t* in, std::size_t n, char16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16, out += 8) {
    const __m128i v = _mm_loadu_si128(block(in + i));
    const __m128i shaped = _mm_cmpeq_epi16(_mm_and_si128(v, u16s(0xC0E0)), u16s(0x80C0));
    const __m128i overlong =
        _mm_cmpeq_epi16(_mm_and_si128(v, u16s(0x1E)), zero);  // leads C0 and C1
    if (!all(_mm_andnot_si128(overlong, shaped))) break;
    // C3 A9 loads as 0xA9C3: 3 << 6 is 0xC0, plus 0x29 gives U+00E9.
    const __m128i cp = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, u16s(0x1F)), 6),
                                    _mm_and_si128(_mm_srli_epi16(v, 8), u16s(0x3F)));
    _mm_storeu_si128(block(out), cp);
  }
  return i;
}

std::size_t narrow_two_byte_run(const char16_t* in, std::size_t n, char* out) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8, out += 16) {
    const __m128i units = _mm_loadu_si128(block(in + i));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, u16s(0xFF80)), zero);
    const __m128i wide = _mm_cmpeq_epi16(_mm_and_si128(units, u16s(0xF800)), zero);
    // Each unit must lie in U+0080..U+07FF, which also keeps surrogates out.
    if (!all(_mm_andnot_si128(ascii, wide))) break;
    const __m128i bytes = _mm_or_si128(_mm_or_si128(u16s(0x80C0), _mm_srli_epi16(units, 6)),
                                       _mm_slli_epi16(_mm_and_si128(units, u16s(0x3F)), 8));
    _mm_storeu_si128(block(out), bytes);
  }
  return i;
}

// A nonzero result is a multiple of 12, so the caller's division by three gives the exact number
// of units written.
std::size_t widen_three_byte_run(const std::uint8_t* in, std::size_t n, char16_t* out) {
  return has_ssse3() ? widen_three_ssse3(in, n, out) : 0;
}

std::size_t narrow_three_byte_run(const char16_t* in, std::size_t n, char* out) {
  return has_ssse3() ? narrow_three_ssse3(in, n, out) : 0;
}

#else  // Without SSE2 every kernel declines; the callers' scalar paths do the work.

std::size_t widen_two_byte_run(const std::uint8_t*, std::size_t, char16_t*) {
  return 0;
}
std::size_t narrow_two_byte_run(const char16_t*, std::size_t, char*) {
  return 0;
}
std::size_t widen_three_byte_run(const std::uint8_t*, std::size_t, char16_t*) {
  return 0;
}
std::size_t narrow_three_byte_run(const char16_t*, std::size_t, char*) {
  return 0;
}

#endif

}  // namespace quorvel::crdt
