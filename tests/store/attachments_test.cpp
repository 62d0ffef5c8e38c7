/*
 * Runs saving, listing, loading and deleting of attachments against a real vault database and
 * reads the results back through the same store functions. Tests start from emptied tables and add
 * a note first, because an attachment refers to its note by foreign key. Where the store functions
 * would not produce the row a case needs, plain SQL plants it.
 */
#include "store/attachments.hpp"

#include <gtest/gtest.h>

#include "store/db_fixture.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

class DbAttachments : public test::VaultDbTest {};

TEST_F(DbAttachments, StoresListsOldestFirstAndLoads) {
  add_note({.id = "n", .title = "N"});
  add_note({.id = "other", .title = "O"});
  // The row stamped 200 goes in before the one stamped 100, so a listing in insertion order would
  // fail the index checks below.
  auto later = save_attachment(db(), "n", "b.png", "image/png", 3, Bytes{1, 2, 3}, 200);
  auto earlier = save_attachment(db(), "n", "a.txt", "text/plain", 0, Bytes{}, 100);
  auto elsewhere = save_attachment(db(), "other", "c", "x/y", 1, Bytes{9}, 50);
  ASSERT_TRUE(later && earlier && elsewhere);
  EXPECT_EQ(later->size(), 36u);
  EXPECT_NE(*later, *earlier);

  auto listed = list_attachments(db(), "n");
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].id, *earlier);
  EXPECT_EQ((*listed)[0].filename, "a.txt");
  EXPECT_EQ((*listed)[0].mime, "text/plain");
  EXPECT_EQ((*listed)[0].size, 0);
  EXPECT_EQ((*listed)[0].created_at, 100);
  EXPECT_EQ((*listed)[1].id, *later);

  auto loaded = *load_attachment(db(), *later);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->note_id, "n");
  EXPECT_EQ(loaded->filename, "b.png");
  EXPECT_EQ(loaded->mime, "image/png");
  EXPECT_EQ(loaded->size, 3);
  EXPECT_EQ(loaded->ciphertext, (Bytes{1, 2, 3}));
  auto empty = load_attachment(db(), *earlier);
  // The first operand is the query's success, the second the row's presence; a zero-length file
  // has to pass both.
  ASSERT_TRUE(empty && *empty) << "an empty file must stay a BLOB";
  EXPECT_TRUE((*empty)->ciphertext.empty());
}

TEST_F(DbAttachments, MissingNotesAndUnreadableRows) {
  auto orphan = save_attachment(db(), "missing", "f", "m", 1, Bytes{1}, 1);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message(), "sqlite: FOREIGN KEY constraint failed");
  // An unknown id is a success holding nullopt, which keeps it apart from the unreadable row
  // below, where the result itself is an error.
  auto missing = load_attachment(db(), "missing");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);

  add_note({.id = "n", .title = "N"});
  ASSERT_TRUE(
      sql_of(db()).execute("INSERT INTO attachments(id, note_id, filename, mime, size, ciphertext, "
                   "created_at) VALUES('text', 'n', 'f', 'm', 1, 'not a blob', 1)"));
  auto unreadable = load_attachment(db(), "text");
  ASSERT_FALSE(unreadable);
  // Columns are counted from zero in the query's result.
  EXPECT_EQ(unreadable.error().message(), "sqlite: column 4 holds TEXT, expected BLOB");
}

TEST_F(DbAttachments, DeleteRemovesOnlyItsAttachment) {
  add_note({.id = "n", .title = "N"});
  auto kept = save_attachment(db(), "n", "a", "m", 1, Bytes{1}, 1);
  auto removed = save_attachment(db(), "n", "b", "m", 1, Bytes{2}, 2);
  ASSERT_TRUE(kept && removed);
  ASSERT_TRUE(delete_attachment(db(), *removed));
  // Deleting an unknown id counts as success.
  EXPECT_TRUE(delete_attachment(db(), "missing"));
  auto listed = list_attachments(db(), "n");
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{*kept}));
}

}  // namespace
}  // namespace quorvel::store
