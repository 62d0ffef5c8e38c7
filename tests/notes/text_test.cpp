/*
 * Each row pairs an HTML fragment with the plain text strip_html must return.
 */
#include "notes/text.hpp"

#include <gtest/gtest.h>

namespace quorvel::notes {
namespace {

TEST(StripHtml, DropsTagsAndDecodesSixReferences) {
  // An unclosed tag takes the rest of the text with it, and "&amp;lt;" gives "&lt;" because a
  // reference is decoded only once.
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

}  // namespace
}  // namespace quorvel::notes
