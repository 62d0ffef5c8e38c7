/*
 * Draws 1000 ids and checks that each has the lower-case version 4 form, with 8, 9, a or b opening
 * the fourth group, and that none repeats.
 */
#include "common/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quorvel {
namespace {

TEST(Uuid, IsLowerCaseVersion4AndUnique) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    auto id = new_uuid();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace quorvel
