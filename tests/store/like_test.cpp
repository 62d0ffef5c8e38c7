#include "store/like.hpp"

#include <gtest/gtest.h>

namespace quorvel::store {
namespace {

TEST(Like, EscapesEveryLikeMetacharacter) {
  EXPECT_EQ(escape_like("a%b_c\\d[e]"), "a\\%b\\_c\\\\d[e]");
  EXPECT_EQ(escape_like(""), "");
}

}  // namespace
}  // namespace quorvel::store
