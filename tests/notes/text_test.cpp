#include "notes/text.hpp"

#include <gtest/gtest.h>

namespace quorvel::notes {
namespace {

TEST(StripHtml, DropsTagsAndDecodesSixReferences) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1 < 2 and 3 > 2", "1  2"},
      {"keep this <unclosed rest", "keep this "},
      {"&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>"},
      {"&amp;lt;", "&lt;"},
      {"a&nbsp;b", "a b"},
      {"&quot;q&quot; &#39;s&#39; &copy;", "\"q\" 's' &copy;"},
      {"line<br>break", "linebreak"},
      {"stray > here", "stray  here"},
      {"<p>héllo 🌍</p>", "héllo 🌍"},
      {"", ""},
  };
  for (auto [input, plain] : cases) EXPECT_EQ(strip_html(input), plain) << input;
}

TEST(Tags, ParseAndJoinTrimUnicodeWhiteSpaceAndKeepRepeats) {
  EXPECT_EQ(parse_tags(""), std::vector<std::string>{});
  EXPECT_EQ(parse_tags("a,b,a"), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(parse_tags(" a ,,\u00a0b\u3000, "), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(join_tags(std::nullopt), "");
  EXPECT_EQ(join_tags(std::vector<std::string>{" a ", "", "b", "a", "\t\n"}), "a,b,a");
  EXPECT_EQ(join_tags(std::vector<std::string>{"two words", "\u2003x\u2003"}), "two words,x");
}

}  // namespace
}  // namespace quorvel::notes
