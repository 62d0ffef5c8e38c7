#include "common/siphash.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

std::string counting_bytes(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

// Expected values from an independent implementation of the published algorithm run with one
// compression and three finalization rounds (the same code gives the paper's SipHash-2-4 vector).
TEST(SipHash13, KnownAnswers) {
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  struct Case {
    std::uint64_t k0, k1;
    std::string bytes;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {0, 0, "", 0xd1fba762150c532cULL},
      {0, 0, "\xff", 0x30406ea523c53defULL},
      {0, 0, "hello world\xff", 0x7161eb5598bec7cfULL},
      {0, 0, counting_bytes(64), 0x75e05fd5bbc870c6ULL},
      {k0, k1, counting_bytes(15), 0xd320d86d2a519956ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(siphash13(c.k0, c.k1, c.bytes), c.expected) << c.bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace quorvel
