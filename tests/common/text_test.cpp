#include "common/text.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"\xc2\xa0"
       "a b"
       "\xe3\x80\x80",
       "a b"},                         // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"\xe2\x80\xa8x\xc2\x85", "x"},  // LINE SEPARATOR, NEXT LINE
      {"\xe2\x80\x8bx\xe2\x80\x8b", "\xe2\x80\x8bx\xe2\x80\x8b"},  // ZERO WIDTH SPACE is not one
      {" \xff ", "\xff"},
      {" \xc2", "\xc2"},     // a cut sequence stays
      {"\xa0 x", "\xa0 x"},  // a stray continuation byte stays
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(Text, ReplacesIllFormedUtf8) {
  EXPECT_EQ(utf8_lossy("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(utf8_lossy(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(utf8_lossy("a\xff"
                       "b"),
            "a\xef\xbf\xbd"
            "b");
  EXPECT_EQ(utf8_lossy("\xe2\x82"), "\xef\xbf\xbd");
}

TEST(Text, CountsCodePointsWithEachIllFormedSequenceAsOne) {
  const struct {
    std::string in;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"caf\xc3\xa9", 4},
      {"\xf0\x9f\x98\x80\xe2\x82\xac", 2},  // an emoji and the euro sign
      {std::string("a\0b", 3), 3},
      {"\xff\xfe", 2},
      {std::string(5, '\x80'), 5},  // stray continuation bytes are not free
      {"\xe2\x82", 1},              // a cut sequence
      {std::string(1001, 'x'), 1001},
  };
  for (const auto& c : cases) EXPECT_EQ(code_point_count(c.in), c.count) << c.in;
}

}  // namespace
}  // namespace quorvel
