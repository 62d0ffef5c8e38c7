/*
 * Formats 16 random bytes as a UUID after fixing its version and variant bits.
 */
#include "common/uuid.hpp"

#include <array>

#include "common/random.hpp"

namespace quorvel {

std::string new_uuid() {
  std::array<std::uint8_t, 16> raw{};
  fill_random(raw);
  // The high half of byte 6 becomes 4 (AB turns into 4B), and the top two bits of byte 8 become 10
  // (FF turns into BF).
  raw[6] = static_cast<std::uint8_t>((raw[6] & 0x0f) | 0x40);
  raw[8] = static_cast<std::uint8_t>((raw[8] & 0x3f) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[raw[i] >> 4]);
    text.push_back(kHex[raw[i] & 0x0f]);
  }
  return text;
}

}  // namespace quorvel
