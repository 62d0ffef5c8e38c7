#include "crdt/utf.hpp"

#include <cstdint>
#include <cstring>

namespace quorvel::crdt {
namespace {

constexpr char16_t kReplacement = kReplacementCharacter;

// Decodes one code point at text[i]; on an ill-formed sequence returns nullopt and sets
// `consumed` to the length of its maximal subpart (at least 1).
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

template <bool Strict>
std::optional<std::u16string> convert(std::string_view text) {
  std::u16string out;
  bool valid = true;
  // Never more units than bytes; resize_and_overwrite spares zero-filling megabytes first.
  out.resize_and_overwrite(text.size(), [&](char16_t* begin, std::size_t) -> std::size_t {
    char16_t* w = begin;
    std::size_t i = 0;
    const std::size_t n = text.size();
    const char* in = text.data();
    while (i < n) {
      // Runs of ASCII, most of a note, eight bytes at a time.
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, in + i, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) break;
        for (int k = 0; k < 8; ++k) w[k] = static_cast<char16_t>(in[i + k]);
        w += 8;
        i += 8;
      }
      if (i >= n) break;
      if (static_cast<std::uint8_t>(in[i]) < 0x80) {
        *w++ = static_cast<char16_t>(in[i++]);
        continue;
      }
      std::size_t consumed = 0;
      auto cp = decode_one(text, i, consumed);
      if (!cp) {
        if constexpr (Strict) {
          valid = false;
          return 0;
        }
        *w++ = kReplacement;
      } else if (*cp < 0x10000) {
        *w++ = static_cast<char16_t>(*cp);
      } else {
        const char32_t v = *cp - 0x10000;
        *w++ = static_cast<char16_t>(0xD800 + (v >> 10));
        *w++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      }
      i += consumed;
    }
    return static_cast<std::size_t>(w - begin);
  });
  if (!valid) return std::nullopt;
  return out;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) { return *convert<false>(text); }

std::optional<std::u16string> utf8_to_utf16_strict(std::string_view text) { return convert<true>(text); }

void append_utf8(std::string& out, std::u16string_view text) {
  const std::size_t start = out.size();
  // At most three bytes per unit (a pair is four bytes for two units).
  out.resize_and_overwrite(start + text.size() * 3, [&](char* begin, std::size_t) -> std::size_t {
    char* w = begin + start;
    const std::size_t n = text.size();
    const char16_t* in = text.data();
    for (std::size_t i = 0; i < n; ++i) {
      // Runs of ASCII, eight units at a time.
      while (i + 8 <= n) {
        std::uint64_t low, high;
        std::memcpy(&low, in + i, sizeof low);
        std::memcpy(&high, in + i + 4, sizeof high);
        if (((low | high) & 0xFF80FF80FF80FF80ull) != 0) break;
        for (int k = 0; k < 8; ++k) w[k] = static_cast<char>(in[i + k]);
        w += 8;
        i += 8;
      }
      if (i >= n) break;
      char32_t c = in[i];
      if (c < 0x80) {
        *w++ = static_cast<char>(c);
        continue;
      }
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = kReplacement;
      }
      if (c < 0x800) {
        *w++ = static_cast<char>(0xC0 | (c >> 6));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (c >> 12));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        *w++ = static_cast<char>(0xF0 | (c >> 18));
        *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return static_cast<std::size_t>(w - begin);
  });
}

void Utf8Appender::append(std::u16string_view piece) {
  if (piece.empty()) return;
  if (held_ != 0) {
    const char16_t pair[2] = {held_, piece[0]};
    const bool joins = piece[0] >= 0xDC00 && piece[0] <= 0xDFFF;
    append_utf8(out_, std::u16string_view(pair, joins ? 2 : 1));
    if (joins) piece.remove_prefix(1);
    held_ = 0;
  }
  if (!piece.empty() && piece.back() >= 0xD800 && piece.back() <= 0xDBFF) {
    held_ = piece.back();
    piece.remove_suffix(1);
  }
  append_utf8(out_, piece);
}

void Utf8Appender::finish() {
  if (held_ != 0) append_utf8(out_, std::u16string_view(&held_, 1));
  held_ = 0;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  append_utf8(out, text);
  return out;
}

}  // namespace quorvel::crdt
