/*
 * Turns bytes into base64 text and back, in either alphabet, with or without padding. Encoding
 * takes three bytes at a time, then a remainder of one or two. Decoding looks symbols up in tables
 * built at compile time, converts the leading quads in a loop that rejects padding, and handles
 * the final group separately, checking its length, its padding and its unused bits in that order.
 * A failure returns only the error, never partial output.
 */
#include "common/base64.hpp"

#include <fmt/format.h>

#include <array>

namespace quorvel {
namespace {

// Lies outside the symbol values 0 to 63, so it cannot be mistaken for one.
constexpr std::uint8_t kInvalid = 0xff;
constexpr char kPad = '=';

constexpr std::string_view alphabet_symbols(Base64Alphabet alphabet) {
  return alphabet == Base64Alphabet::Standard
             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

constexpr std::array<std::uint8_t, 256> decode_table(Base64Alphabet alphabet) {
  std::array<std::uint8_t, 256> table{};
  // Whatever the alphabet lacks stays invalid, "=" included; the decoder has to test for padding
  // before it looks a symbol up.
  table.fill(kInvalid);
  auto symbols = alphabet_symbols(alphabet);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    table[static_cast<std::uint8_t>(symbols[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto kStandardTable = decode_table(Base64Alphabet::Standard);
constexpr auto kUrlSafeTable = decode_table(Base64Alphabet::UrlSafe);

Base64Error invalid_symbol(std::size_t offset, char symbol) {
  // The cast makes bytes above 127 show as 128 to 255 in the message instead of as negative
  // numbers.
  return {Base64Error::Kind::InvalidSymbol, offset, static_cast<std::uint8_t>(symbol)};
}

}  // namespace

std::string Base64Error::message() const {
  switch (kind) {
    case Kind::InvalidSymbol:
      return fmt::format("Invalid symbol {}, offset {}.", symbol, offset);
    case Kind::InvalidLength:
      return fmt::format("Invalid input length: {}", offset);
    case Kind::InvalidLastSymbol:
      return fmt::format("Invalid last symbol {}, offset {}.", symbol, offset);
    case Kind::InvalidPadding:
      return "Invalid padding";
  }
  // Reached only if kind holds a value outside the enumerators.
  return "Invalid padding";
}

std::string base64_encode(ByteView bytes, Base64Alphabet alphabet, Base64Padding padding) {
  const auto symbols = alphabet_symbols(alphabet);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(symbols[(v >> 18) & 63]);
    out.push_back(symbols[(v >> 12) & 63]);
    out.push_back(symbols[(v >> 6) & 63]);
    out.push_back(symbols[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero, so the unused low bits of the last symbol are zero, as the
    // decoder demands. The single byte 0x4D gives symbols 19 and 16, "TQ", and two pads when
    // padding is canonical.
    const std::uint32_t v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out.push_back(symbols[(v >> 18) & 63]);
    out.push_back(symbols[(v >> 12) & 63]);
    if (rest == 2) out.push_back(symbols[(v >> 6) & 63]);
    if (padding == Base64Padding::Canonical) out.append(3 - rest, kPad);
  }
  return out;
}

// Errors are reported for the first offending position in the order a sequential reader meets
// them, so one input always yields one message.
std::expected<Bytes, Base64Error> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                Base64Padding padding) {
  const auto& table = alphabet == Base64Alphabet::Standard ? kStandardTable : kUrlSafeTable;
  const std::size_t length = text.size();
  const std::size_t remainder = length % 4;

  // A lone trailing symbol can never decode; name a stray last byte (a newline, say) first.
  if (remainder == 1) {
    // The remainder is 1, so the text is not empty and back() is valid.
    const char last = text.back();
    if (last != kPad && table[static_cast<std::uint8_t>(last)] == kInvalid) {
      return std::unexpected(invalid_symbol(length - 1, last));
    }
  }

  // The last quad (or the partial group) may carry padding; everything before it may not.
  std::size_t tail_start = length - remainder;
  if (remainder == 0) tail_start = length >= 4 ? length - 4 : 0;

  Bytes out;
  out.reserve(length / 4 * 3 + 3);
  for (std::size_t quad = 0; quad < tail_start; quad += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto morsel = table[static_cast<std::uint8_t>(text[quad + k])];
      // A "=" before the final group ends here too, as an invalid symbol.
      if (morsel == kInvalid) return std::unexpected(invalid_symbol(quad + k, text[quad + k]));
      v = (v << 6) | morsel;
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }

  std::uint32_t bits = 0;
  std::size_t morsels = 0;
  std::size_t pads = 0;
  std::size_t first_pad = 0;
  char last_symbol = 0;
  for (std::size_t i = tail_start; i < length; ++i) {
    const char c = text[i];
    const std::size_t index_in_tail = i - tail_start;
    if (c == kPad) {
      // A group needs at least two symbols to hold one byte, so padding cannot begin earlier.
      if (index_in_tail < 2) return std::unexpected(invalid_symbol(i, c));
      if (pads == 0) first_pad = i;
      ++pads;
      continue;
    }
    // A symbol after padding blames the first pad, not itself: "TQ=x" reports "=" at offset 2.
    if (pads > 0) return std::unexpected(invalid_symbol(first_pad, kPad));
    const auto morsel = table[static_cast<std::uint8_t>(c)];
    if (morsel == kInvalid) return std::unexpected(invalid_symbol(i, c));
    last_symbol = c;
    bits = (bits << 6) | morsel;
    ++morsels;
  }

  // Only a lone symbol left over after whole quads gets here, so the reported offset equals the
  // text's length.
  if (length > 0 && morsels < 2) {
    return std::unexpected(
        Base64Error{Base64Error::Kind::InvalidLength, tail_start + morsels, 0});
  }
  // Canonical padding must fill the group to four: 2 + 2, 3 + 1 or 4 + 0. Empty text passes in
  // both modes.
  const bool padding_ok = padding == Base64Padding::Canonical ? (pads + morsels) % 4 == 0 : pads == 0;
  if (!padding_ok) return std::unexpected(Base64Error{Base64Error::Kind::InvalidPadding});

  // Rounds down to whole bytes: 2, 3 or 4 symbols carry 12, 18 or 24 bits, giving 8, 16 or 24 data
  // bits and 4, 2 or 0 spare ones.
  const std::size_t data_bits = morsels * 6 / 8 * 8;
  const std::size_t spare_bits = morsels * 6 - data_bits;
  // Non-zero spare bits would let several texts decode to the same bytes. "TQ==" passes, while
  // "TR==" leaves a low 1 bit and is refused at offset 1.
  if (spare_bits > 0 && (bits & ((1u << spare_bits) - 1)) != 0) {
    return std::unexpected(Base64Error{Base64Error::Kind::InvalidLastSymbol,
                                       tail_start + morsels - 1,
                                       static_cast<std::uint8_t>(last_symbol)});
  }
  bits >>= spare_bits;
  for (std::size_t k = data_bits / 8; k > 0; --k) {
    out.push_back(static_cast<std::uint8_t>(bits >> (8 * (k - 1))));
  }
  return out;
}

}  // namespace quorvel
