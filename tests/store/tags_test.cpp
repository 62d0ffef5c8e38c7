/*
 * Checks the tag counts that list_tags builds from the notes' stored comma-separated text. Each
 * case empties the notes table, adds one note per stored string and compares the whole list, so
 * the order of the tags matters too: byte order, with "B" before "a".
 */
#include "store/tags.hpp"

#include <gtest/gtest.h>

#include "store/db_fixture.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

class DbTags : public test::VaultDbTest {};

TEST_F(DbTags, CountsTrimmedEntriesOfEveryNote) {
  const struct {
    std::vector<std::string> stored;
    std::vector<std::pair<std::string, std::int64_t>> counted;
  } cases[] = {
      {{"a,b", "b, c"}, {{"a", 1}, {"b", 2}, {"c", 1}}},
      {{"a,,a"}, {{"a", 2}}},
      {{",", " , ", ""}, {}},
      {{"\xc2\xa0x\xe3\x80\x80,\tx\n"}, {{"x", 2}}},
      {{"b", "B", "a", "\xc3\xa4", "A b"},
       {{"A b", 1}, {"B", 1}, {"a", 1}, {"b", 1}, {"\xc3\xa4", 1}}},
      {{"\xff, \xff "}, {{"\xff", 2}}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sql_of(db()).execute("DELETE FROM notes"));
    int n = 0;
    for (const auto& tags : c.stored) {
      // Every second note carries a deletion time, and its tags still count: in the first case "c"
      // comes only from note 1, which has one.
      add_note({.id = std::to_string(n),
                .title = "t",
                .tags = tags,
                .deleted_at = n % 2 ? std::optional<std::int64_t>(1) : std::nullopt});
      ++n;
    }
    auto tags = list_tags(db());
    ASSERT_TRUE(tags) << tags.error().message();
    std::vector<std::pair<std::string, std::int64_t>> counted;
    for (const auto& tag : *tags) counted.emplace_back(tag.tag, tag.count);
    EXPECT_EQ(counted, c.counted) << c.stored.front();
  }
}

}  // namespace
}  // namespace quorvel::store
