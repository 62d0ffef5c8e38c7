#include "common/base58.hpp"

#include <gtest/gtest.h>

#include "support/hex.hpp"

namespace quorvel {
namespace {

struct Base58Case {
  std::string hex;
  std::string text;
};

// Leading zero bytes are where hand-written Base58 usually goes wrong: each must become one "1",
// and the zeros must not be swallowed by the number conversion.
TEST(Base58, EncodesKnownAnswers) {
  const Base58Case cases[] = {
      {"", ""},
      {"00", "1"},
      {"0000", "11"},
      {"61", "2g"},
      {"626262", "a3gV"},
      {"636363", "aPEr"},
      {"516b6fcd0f", "ABnLTmg"},
      {"572e4794", "3EFU7m"},
      {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
      {"10c8511e", "Rt5zm"},
      {"00000000000000000000", "1111111111"},
      {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
      {"48656c6c6f20576f726c6421", "2NEpo7TZRRrLZSi2U"},
      {std::string(64, '0'), std::string(32, '1')},
      {"ff", "5Q"},
      {"ffffffff", "7YXq9G"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base58_encode(test::from_hex(c.hex)), c.text) << c.hex;
  }
}

}  // namespace
}  // namespace quorvel
