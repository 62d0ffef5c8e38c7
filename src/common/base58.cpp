/*
 * Converts a big-endian byte string to base 58 by long multiplication, counting leading zero bytes
 * apart because they add nothing to the number.
 */
#include "common/base58.hpp"

#include <algorithm>
#include <vector>

namespace quorvel {
namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

}  // namespace

std::string base58_encode(ByteView bytes) {
  std::size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == 0) ++zeros;

  // Base-58 digits, least significant first; log(256)/log(58) < 1.37.
  std::vector<std::uint8_t> digits;
  digits.reserve((bytes.size() - zeros) * 137 / 100 + 1);
  for (std::size_t i = zeros; i < bytes.size(); ++i) {
    std::uint32_t carry = bytes[i];
    // Multiplies the number so far by 256 and adds the new byte. For bytes 1, 0 the digits go from
    // [1] to [24, 4], since 256 = 4 * 58 + 24, which prints as "5R".
    for (auto& digit : digits) {
      carry += static_cast<std::uint32_t>(digit) << 8;
      digit = static_cast<std::uint8_t>(carry % 58);
      carry /= 58;
    }
    while (carry > 0) {
      digits.push_back(static_cast<std::uint8_t>(carry % 58));
      carry /= 58;
    }
  }

  std::string out(zeros, kAlphabet[0]);
  out.reserve(zeros + digits.size());
  std::for_each(digits.rbegin(), digits.rend(), [&](std::uint8_t digit) { out.push_back(kAlphabet[digit]); });
  return out;
}

}  // namespace quorvel
