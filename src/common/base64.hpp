#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/bytes.hpp"

namespace quorvel {

enum class Base64Alphabet { Standard, UrlSafe };
enum class Base64Padding { Canonical, None };

// Decoding is strict: only the canonical text of some byte string is accepted. The messages are
// part of what users see ("base64: …").
struct Base64Error {
  enum class Kind { InvalidSymbol, InvalidLength, InvalidLastSymbol, InvalidPadding };
  Kind kind;
  std::size_t offset = 0;  // of the offending symbol; the length for InvalidLength
  std::uint8_t symbol = 0;

  std::string message() const;
  bool operator==(const Base64Error&) const = default;
};

std::string base64_encode(ByteView bytes, Base64Alphabet alphabet, Base64Padding padding);
std::expected<Bytes, Base64Error> base64_decode(std::string_view text, Base64Alphabet alphabet,
                                                Base64Padding padding);

// The form bytes take on the command boundary: standard alphabet, "=" padding.
inline std::string base64_encode_standard(ByteView bytes) {
  return base64_encode(bytes, Base64Alphabet::Standard, Base64Padding::Canonical);
}
inline std::expected<Bytes, Base64Error> base64_decode_standard(std::string_view text) {
  return base64_decode(text, Base64Alphabet::Standard, Base64Padding::Canonical);
}

}  // namespace quorvel
