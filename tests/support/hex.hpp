/*
 * Converts between bytes and hex text, two digits per byte with the high half first, so 0xa5 is
 * written "a5"; output is lowercase.
 */
#pragma once

#include <string>
#include <string_view>

#include "common/bytes.hpp"

namespace quorvel::test {

inline Bytes from_hex(std::string_view hex) {
  Bytes out;
  // A last digit without a partner is dropped: "abc" gives the single byte 0xab.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

inline std::string to_hex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace quorvel::test
