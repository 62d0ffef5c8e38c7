#include "store/tags_text.hpp"

#include <gtest/gtest.h>

namespace quorvel::store {
namespace {

using Tags = std::vector<std::string>;

TEST(TagsText, ReadingTrimsUnicodeWhiteSpaceAndKeepsRepeats) {
  EXPECT_EQ(parse_tags(""), Tags{});
  EXPECT_EQ(parse_tags("a,b,a"), (Tags{"a", "b", "a"}));
  EXPECT_EQ(parse_tags(" a ,,\u00a0b\u3000, "), (Tags{"a", "b"}));
}

// The user's list is cleaned up; the pulled list is kept as the service holds it, so that a
// note pulled twice compares equal to its row.
TEST(TagsText, EachWriterKeepsItsRule) {
  const struct {
    Tags list;
    const char* typed;
    const char* pulled;
  } cases[] = {
      {{}, "", ""},
      {{" a ", "", "b", "a", "\t\n"}, "a,b,a", " a ,,b,a,\t\n"},
      {{"two words", "\u2003x\u2003"}, "two words,x", "two words,\u2003x\u2003"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_tags(c.list), c.typed);
    EXPECT_EQ(join_pulled_tags(c.list), c.pulled);
  }
}

}  // namespace
}  // namespace quorvel::store
