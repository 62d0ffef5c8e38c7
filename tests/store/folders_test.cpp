/*
 * Checks creating, listing, moving, renaming, sorting, finding and deleting folders in the shared
 * test vault. Tests build small trees with add_folder, create or plain SQL, call a store function
 * and read the rows back, often through folder. Damaged rows are planted with SQL to tell database
 * errors from ordinary absence, and refused moves and creations are followed by checks that
 * nothing was written.
 */
#include "store/folders.hpp"

#include <gtest/gtest.h>

#include "store/db_fixture.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

class DbFolders : public test::VaultDbTest {
 protected:
  // Stamps folders with time 500, which the tests read back as updated_at. A failure is recorded
  // and gives an empty id.
  static std::string create(std::string_view name, const std::optional<std::string>& parent) {
    auto id = create_folder(db(), name, parent, 500);
    EXPECT_TRUE(id) << id.error().message();
    return id ? *id : std::string();
  }

  // Searches the full listing, so one unreadable folder makes each lookup fail. Both an unknown id
  // and a failed listing give nullopt, but the failed listing is also recorded as a test failure.
  static std::optional<FolderRow> folder(std::string_view id) {
    auto rows = list_folders(db());
    EXPECT_TRUE(rows);
    if (!rows) return std::nullopt;
    for (auto& row : *rows) {
      if (row.id == id) return row;
    }
    return std::nullopt;
  }
};

TEST_F(DbFolders, NewFoldersGoAfterTheirLastSibling) {
  const std::string first = create("One", std::nullopt);
  const std::string second = create("Two", std::nullopt);
  const std::string third = create("Three", std::nullopt);
  const std::string child = create("Child", second);
  // A new folder takes its siblings' highest sort_order plus one, counted separately for each
  // parent, so Child gets 1.0 although its parent stands at 2.0.
  EXPECT_EQ(folder(first)->sort_order, 1.0);
  EXPECT_EQ(folder(second)->sort_order, 2.0);
  EXPECT_EQ(folder(third)->sort_order, 3.0);
  EXPECT_EQ(folder(child)->sort_order, 1.0);
  EXPECT_EQ(folder(child)->parent_id, second);
  EXPECT_EQ(folder(child)->updated_at, 500);
  EXPECT_EQ(first.size(), 36u);

  ASSERT_TRUE(sql_of(db()).execute("UPDATE folders SET sort_order = 7.5 WHERE id = ?1", first));
  // The root siblings now hold 7.5, 2 and 3, so the next is 7.5 + 1 = 8.5: the highest value
  // counts, not the number of folders.
  EXPECT_EQ(folder(create("Four", std::nullopt))->sort_order, 8.5);
  EXPECT_EQ(folder(create("Second child", second))->sort_order, 2.0);

  auto orphan = create_folder(db(), "Orphan", "no-such-folder", 1);
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message(), "sqlite: FOREIGN KEY constraint failed");
}

TEST_F(DbFolders, ListOrdersBySortOrderThenNameBytewise) {
  add_folder("1", "b", std::nullopt, 2);
  add_folder("2", "a", std::nullopt, 2);
  add_folder("3", "B", "1", 2);
  add_folder("4", "\xc3\x84", std::nullopt, 2);
  add_folder("5", "z", std::nullopt, 1);
  auto rows = list_folders(db());
  ASSERT_TRUE(rows) << rows.error().message();
  // Folder 5 leads with order 1. The rest tie at 2 and go by the bytes of their names: B is 0x42,
  // a 0x61, b 0x62, and Ä starts with 0xC3. Folder 3 comes before its parent 1, so the listing is
  // flat and not arranged as a tree.
  EXPECT_EQ(ids_of(*rows), (std::vector<std::string>{"5", "3", "2", "1", "4"}));
  EXPECT_EQ((*rows)[1].parent_id, "1");
  EXPECT_EQ((*rows)[0].parent_id, std::nullopt);
}

TEST_F(DbFolders, MovesRefuseCyclesAndChangeNothingThen) {
  // root <- a <- b <- c, and d at the root.
  add_folder("a", "A");
  add_folder("b", "B", "a", 4);
  add_folder("c", "C", "b");
  add_folder("d", "D");

  // Moving a under c is refused because the chain above the new parent runs c, b, a and meets the
  // folder being moved. An unknown parent forms no loop and is refused by the foreign key.
  const struct {
    const char* id;
    std::optional<std::string> parent;
    const char* error;  // nullptr when the move succeeds
  } cases[] = {
      {"a", "a", "circular folder parent"},
      {"a", "c", "circular folder parent"},
      {"b", "c", "circular folder parent"},
      {"a", "no-such-folder", "sqlite: FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    auto moved = move_folder(db(), c.id, c.parent, 900);
    ASSERT_FALSE(moved) << c.id << " under " << *c.parent;
    EXPECT_EQ(moved.error().message(), c.error);
    // add_folder stamps updated_at with 1, so a 900 would reveal a write even where the parent
    // stayed the same.
    EXPECT_EQ(folder(c.id)->updated_at, 1) << "a refused move wrote";
  }
  EXPECT_EQ(folder("a")->parent_id, std::nullopt);
  EXPECT_EQ(folder("b")->parent_id, "a");

  ASSERT_TRUE(move_folder(db(), "b", "d", 900));
  EXPECT_EQ(folder("b")->parent_id, "d");
  EXPECT_EQ(folder("b")->updated_at, 900);
  // A move keeps the sort_order the folder had and does not place it after its new siblings.
  EXPECT_EQ(folder("b")->sort_order, 4.0);
  ASSERT_TRUE(move_folder(db(), "c", std::nullopt, 901));
  EXPECT_EQ(folder("c")->parent_id, std::nullopt);
  // Moving an unknown folder changes no row and still succeeds.
  EXPECT_TRUE(move_folder(db(), "no-such-folder", "d", 902));
}

TEST_F(DbFolders, AWalkEndsAtALoopAlreadyInTheFile) {
  // A damaged file: x and y are each other's parent; neither is the folder being moved.
  add_folder("x", "X");
  add_folder("y", "Y", "x");
  // Plain SQL is needed because move_folder refuses to build such a loop. The foreign key allows
  // it, since both rows exist.
  ASSERT_TRUE(sql_of(db()).execute("UPDATE folders SET parent_id = 'y' WHERE id = 'x'"));
  add_folder("m", "M");

  // Upwards from x the chain is x, y, x and so on, without ever meeting m. A walk that looked only
  // for the moved folder would not end, so a repeated folder has to stop it.
  for (const char* target : {"x", "y"}) {
    auto moved = move_folder(db(), "m", target, 900);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().message(), "circular folder parent");
  }
  EXPECT_EQ(folder("m")->parent_id, std::nullopt);
  // Without a new parent there is no chain to follow, so the loop does not matter.
  EXPECT_TRUE(move_folder(db(), "m", std::nullopt, 900));
}

TEST_F(DbFolders, WalkFailuresOtherThanAMissingRowAreReported) {
  add_folder("a", "A");
  add_folder("m", "M");
  // The planted parent matches no folder id, so enforcement is off for that one write. It must
  // come back on, because later tests share this connection.
  ASSERT_TRUE(sql_of(db()).execute("PRAGMA foreign_keys = OFF"));
  ASSERT_TRUE(sql_of(db()).execute("UPDATE folders SET parent_id = x'00' WHERE id = 'a'"));
  ASSERT_TRUE(sql_of(db()).execute("PRAGMA foreign_keys = ON"));
  auto moved = move_folder(db(), "m", "a", 900);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind, FolderMoveError::Kind::Database);
  // The walk fails on reading the parent of a. Taking the unreadable value for the end of the
  // chain would let the move through.
  EXPECT_EQ(moved.error().message(), "sqlite: column 0 holds BLOB, expected TEXT");
  // Counting m alone avoids the full listing, which would also have to read the damaged row.
  EXPECT_EQ(count("SELECT count(*) FROM folders WHERE id = 'm' AND parent_id IS NULL"), 1);
}

TEST_F(DbFolders, NameLookupIsExactPerParentAndTellsMissingFromUnreadable) {
  add_folder("root-work", "Work");
  add_folder("nested-work", "Work", "root-work");
  // The BLOB id is planted without a parent, so a lookup at the root finds a row whose id cannot
  // be read as text.
  ASSERT_TRUE(sql_of(db()).execute(
      "INSERT INTO folders(id, name, created_at, updated_at) VALUES(x'01', 'Blob', 1, 1)"));

  // outcome turns an id, an absence or an error into one text, so one table can hold all three.
  // Work under nested-work is absent although the folder and its parent bear that name: only
  // direct children count.
  const struct {
    std::string name;
    std::optional<std::string> parent;
    std::string outcome;
  } cases[] = {
      {"Work", std::nullopt, "root-work"},
      {"Work", "root-work", "nested-work"},
      {"work", std::nullopt, "(absent)"},
      {"Work", "nested-work", "(absent)"},
      {"Blob", std::nullopt, "sqlite: column 0 holds BLOB, expected TEXT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(find_folder_id_by_name(db(), c.name, c.parent)), c.outcome) << c.name;
  }
}

TEST_F(DbFolders, ACreationWhoseSiblingsCannotBeReadFailsAndWritesNothing) {
  add_folder("p", "Parent");
  ASSERT_TRUE(sql_of(db()).execute(
      "INSERT INTO folders(id, name, parent_id, created_at, updated_at, sort_order) "
      "VALUES('odd', 'Odd', 'p', 1, 1, x'00')"));
  // The new folder's place depends on its siblings' sort_order, and the only sibling holds a BLOB
  // there. The creation fails before inserting, so the count under p stays 1.
  auto created = create_folder(db(), "Child", "p", 1);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message(), "sqlite: column 0 holds BLOB, expected REAL");
  EXPECT_EQ(count("SELECT count(*) FROM folders WHERE parent_id = 'p'"), 1);
}

TEST_F(DbFolders, RenameSortAndDeleteTouchOnlyTheirFolder) {
  add_folder("a", "A");
  add_folder("b", "B", "a");
  add_folder("c", "C");
  add_note({.id = "n", .title = "N", .folder_id = "a"});

  ASSERT_TRUE(rename_folder(db(), "a", "Renamed", 700));
  EXPECT_EQ(folder("a")->name, "Renamed");
  EXPECT_EQ(folder("a")->updated_at, 700);
  EXPECT_EQ(folder("c")->name, "C");
  EXPECT_TRUE(rename_folder(db(), "missing", "X", 700));

  // The result tells whether a row was changed, while rename and delete succeed for unknown ids
  // too. It is compared with true because a successful result holding false would also pass as a
  // condition.
  EXPECT_EQ(set_folder_sort_order(db(), "c", 0.5), true);
  EXPECT_EQ(folder("c")->sort_order, 0.5);
  // Sorting leaves updated_at alone, whereas the rename above set it to 700.
  EXPECT_EQ(folder("c")->updated_at, 1);
  EXPECT_EQ(set_folder_sort_order(db(), "missing", 0.5), false);

  ASSERT_TRUE(delete_folder(db(), "a"));
  EXPECT_EQ(folder("a"), std::nullopt);
  EXPECT_EQ(folder("b")->parent_id, std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = 'n' AND folder_id IS NULL"), 1);
  EXPECT_TRUE(delete_folder(db(), "missing"));
}

}  // namespace
}  // namespace quorvel::store
