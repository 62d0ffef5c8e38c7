/*
 * Checks the Base64 encoder and decoder against fixed texts, then against each other. The fixed
 * cases pin down the alphabets, the padding modes and the exact error messages; the closing round
 * trip covers many lengths but proves only that both directions agree, so it relies on the fixed
 * cases for correctness.
 */
#include "common/base64.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Base64, EncodesTheRfc4648Vectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(base64_encode_standard(as_bytes(plain)), encoded);
    auto decoded = base64_decode_standard(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(as_text(*decoded), plain);
  }
}

TEST(Base64, AlphabetsAndPaddingModes) {
  // These 24 bits split into the six-bit values 62, 63, 62, 63, the two places where the alphabets
  // differ, so one input shows both symbols of each.
  const Bytes bytes = {0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64_encode(bytes, Base64Alphabet::Standard, Base64Padding::Canonical), "+/+/");
  EXPECT_EQ(base64_encode(bytes, Base64Alphabet::UrlSafe, Base64Padding::None), "-_-_");
  EXPECT_EQ(base64_encode(as_bytes("pa"), Base64Alphabet::UrlSafe, Base64Padding::None), "cGE");
  auto decoded = base64_decode("cGE", Base64Alphabet::UrlSafe, Base64Padding::None);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(as_text(*decoded), "pa");
}

struct Rejection {
  std::string_view input;
  Base64Alphabet alphabet;
  Base64Padding padding;
  std::string_view message;
};

// Messages are compared whole, with symbols as decimal character codes and offsets counted from 0.
// A bad symbol is reported ahead of a bad length: "Zm9v=" has five characters, yet the "=" is
// named. Unused low bits of the last symbol must be zero: in "Zh==" the h is 33, binary 100001,
// and its low four bits belong to no byte, while g, 32, would pass.
TEST(Base64, RejectsEveryNonCanonicalText) {
  using enum Base64Alphabet;
  using enum Base64Padding;
  const Rejection cases[] = {
      {"Zg", Standard, Canonical, "Invalid padding"},
      {"Zg=", Standard, Canonical, "Invalid padding"},
      {"Zm8", Standard, Canonical, "Invalid padding"},
      {"Zg==", UrlSafe, None, "Invalid padding"},
      {"Zm8=", UrlSafe, None, "Invalid padding"},
      {"-_-_", Standard, Canonical, "Invalid symbol 45, offset 0."},
      {"+/+/", UrlSafe, None, "Invalid symbol 43, offset 0."},
      {"Zm9v\n", Standard, Canonical, "Invalid symbol 10, offset 4."},
      {"Zm 9v", Standard, Canonical, "Invalid symbol 32, offset 2."},
      {"Z", Standard, Canonical, "Invalid input length: 1"},
      {"Zm9vY", Standard, Canonical, "Invalid input length: 5"},
      {"Zm9v=", Standard, Canonical, "Invalid symbol 61, offset 4."},
      {"=Zm9", Standard, Canonical, "Invalid symbol 61, offset 0."},
      {"Zm==Zm9v", Standard, Canonical, "Invalid symbol 61, offset 2."},
      {"Zm=v", Standard, Canonical, "Invalid symbol 61, offset 2."},
      {"Zh==", Standard, Canonical, "Invalid last symbol 104, offset 1."},
      {"Zm9=", Standard, Canonical, "Invalid last symbol 57, offset 2."},
      {"cGF", UrlSafe, None, "Invalid last symbol 70, offset 2."},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.input, c.alphabet, c.padding);
    ASSERT_FALSE(decoded) << c.input;
    EXPECT_EQ(decoded.error().message(), c.message) << c.input;
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  Bytes bytes;
  for (int n = 0; n < 300; ++n) {
    for (auto alphabet : {Base64Alphabet::Standard, Base64Alphabet::UrlSafe}) {
      for (auto padding : {Base64Padding::Canonical, Base64Padding::None}) {
        auto decoded = base64_decode(base64_encode(bytes, alphabet, padding), alphabet, padding);
        ASSERT_TRUE(decoded) << n;
        ASSERT_EQ(*decoded, bytes);
      }
    }
    // The conversion keeps the value modulo 256. As 37 is odd, 256 successive steps give 256
    // different bytes (11, 48, 85 and so on), so each byte value occurs in the longer inputs.
    bytes.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

}  // namespace
}  // namespace quorvel
