/*
 * Exercises the change log of notes against a real vault database: changes go in through
 * append_update and come back through two listings with opposite orders, newest first for the
 * history and oldest first for the changes up to a revision.
 */
#include "store/updates.hpp"

#include <gtest/gtest.h>

#include "store/db_fixture.hpp"

namespace quorvel::store {
namespace {

class DbUpdates : public test::VaultDbTest {};

TEST_F(DbUpdates, LogKeepsEveryChangeInRevisionOrder) {
  add_note({.id = "n", .title = "N"});
  add_note({.id = "other", .title = "O"});
  // Appended out of order, so that neither listing can pass by returning rows as they were
  // inserted.
  for (std::int64_t rev : {2, 1, 3}) {
    ASSERT_TRUE(append_update(db(), "n", "device-" + std::to_string(rev), rev,
                              to_bytes("delta " + std::to_string(rev)), 100 + rev));
  }
  // Shares revision 1 with a change of "n"; it would show up in the counts below if a listing
  // ignored the note id.
  ASSERT_TRUE(append_update(db(), "other", "d", 1, to_bytes("x"), 1));

  auto history = list_note_history(db(), "n");
  ASSERT_TRUE(history) << history.error().message();
  ASSERT_EQ(history->size(), 3u);
  EXPECT_EQ((*history)[0].rev, 3);
  EXPECT_EQ((*history)[0].created_at, 103);
  EXPECT_EQ((*history)[0].device_id, "device-3");
  EXPECT_EQ((*history)[2].rev, 1);
  EXPECT_EQ((*history)[0].id.size(), 36u);
  EXPECT_NE((*history)[0].id, (*history)[1].id);
  EXPECT_EQ(count("SELECT count(*) FROM note_updates WHERE signature IS NOT NULL"), 0);

  // The bound is inclusive, and one beyond the last revision, such as 99, gives the whole log.
  const struct {
    std::int64_t through;
    std::vector<std::int64_t> revs;
  } cases[] = {{0, {}}, {1, {1}}, {2, {1, 2}}, {3, {1, 2, 3}}, {99, {1, 2, 3}}};
  for (const auto& c : cases) {
    auto updates = list_note_updates_through_rev(db(), "n", c.through);
    ASSERT_TRUE(updates) << updates.error().message();
    std::vector<std::int64_t> revs;
    for (const auto& update : *updates) {
      revs.push_back(update.rev);
      EXPECT_EQ(update.update_ct, to_bytes("delta " + std::to_string(update.rev)));
    }
    EXPECT_EQ(revs, c.revs) << "through " << c.through;
  }
}

// The foreign key on the note stops the insert, so the log must stay empty.
TEST_F(DbUpdates, AChangeOfAMissingNoteIsRefused) {
  auto refused = append_update(db(), "missing", "d", 1, to_bytes("x"), 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "sqlite: FOREIGN KEY constraint failed");
  EXPECT_EQ(count("SELECT count(*) FROM note_updates"), 0);
}

}  // namespace
}  // namespace quorvel::store
