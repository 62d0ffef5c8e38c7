/*
 * Covers the folder tree and the tags of notes in an open vault: naming, nesting, ordering and
 * deleting folders, what happens to the notes inside them, and how tags are counted and searched.
 * The helpers create rows and hand back ids, and the assertions read the folders again through the
 * list call, so they see what was stored and not what was passed in. Raw SQL is used once, to
 * plant a parent loop that the normal calls refuse to make.
 */
#include "notes/folders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "notes/notes.hpp"
#include "support/ok.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::notes {
namespace {

class FoldersTest : public test::VaultFixture {
 protected:
  // On failure this records the error and returns an empty id, so the test carries on to its next
  // check.
  static std::string folder(const std::string& name, std::optional<std::string> parent = std::nullopt) {
    auto id = create_folder(*state_, name, parent);
    EXPECT_TRUE(id) << (id ? "" : id.error().message());
    return id ? *id : "";
  }
  // Searches a fresh listing for the id. An unknown id records a failure and returns a blank
  // folder, because the fatal assertions of the test library cannot be used in a function that
  // returns a value.
  static FolderOut find(const std::string& id) {
    for (auto& f : test::ok(list_folders(*state_))) {
      if (f.id == id) return f;
    }
    ADD_FAILURE() << "no folder " << id;
    return {};
  }
  static std::string note(const std::string& title, std::vector<std::string> tags,
                          std::optional<std::string> folder_id = std::nullopt) {
    return *save_note(*state_, {std::nullopt, title, "body", folder_id, std::move(tags)});
  }
};

TEST_F(FoldersTest, CreateTrimsNamesAndAppendsToSiblings) {
  const std::string a = folder("  Alpha\t");
  const std::string b = folder("Beta");
  const std::string child = folder("Child", a);
  EXPECT_EQ(find(a).name, "Alpha");
  // A new folder goes one step after its existing sibling.
  EXPECT_EQ(find(b).sort_order, find(a).sort_order + 1.0);
  // Numbering is kept per parent: the first child gets 1.0 whatever the top level has reached.
  EXPECT_EQ(find(child).sort_order, 1.0);
  EXPECT_EQ(find(child).parent_id, a);
  // U+3000 is the wide space of East Asian text, so trimming has to know Unicode spaces and not
  // just ASCII ones.
  for (const char* blank : {"", "   ", "\u3000"}) {
    EXPECT_EQ(create_folder(*state_, blank, std::nullopt).error().message(), "folder name required");
    EXPECT_EQ(rename_folder(*state_, a, blank).error().message(), "folder name required");
  }
  ASSERT_TRUE(rename_folder(*state_, a, " Renamed "));
  EXPECT_EQ(find(a).name, "Renamed");
  // Renaming an unknown folder succeeds and changes nothing.
  EXPECT_TRUE(rename_folder(*state_, "no such folder", "x"));
  EXPECT_EQ(create_folder(*state_, "x", std::string("missing parent")).error().message(),
            "sqlite: FOREIGN KEY constraint failed");
}

TEST_F(FoldersTest, FolderAndTagNamesLongerThanTheBoundAreRefused) {
  // Repeats a whole piece, which the string constructor cannot do for characters of more than one
  // byte.
  auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::string folder_too_long = "folder name too long (at most 1000 characters)";
  const std::string tag_too_long = "tag too long (at most 1000 characters)";
  const std::string a = folder("A");
  // The bound applies to code points after trimming. The second name has 1,002 code points as
  // passed, but the space at each end is cut and 1,000 remain, so it is accepted.
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {repeat("\xc3\xa9", 1000), true},  // 2,000 bytes, 1,000 code points
      {" " + repeat("x", 1000) + "\xe3\x80\x80", true},
      {repeat("x", 1001), false},
      {repeat("\xc3\xa9", 1001), false},
      {repeat("\x80", 1001), false},  // invalid bytes count too
      {repeat("x", 10 * 1024 * 1024), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    auto created = create_folder(*state_, c.name, std::nullopt);
    auto renamed = rename_folder(*state_, a, c.name);
    // The long tag comes second, so the check has to go beyond the first tag, and one bad tag
    // refuses the whole note.
    auto saved = save_note(*state_, {std::nullopt, "t", "body", std::nullopt, std::vector<std::string>{"short", c.name}});
    if (c.accepted) {
      EXPECT_TRUE(created && renamed && saved);
    } else {
      EXPECT_EQ(created ? "<success>" : created.error().message(), folder_too_long);
      EXPECT_EQ(renamed ? "<success>" : renamed.error().message(), folder_too_long);
      EXPECT_EQ(saved ? "<success>" : saved.error().message(), tag_too_long);
    }
  }
  // The longest accepted name is 1,000 two-byte characters, or 2,000 bytes; anything longer would
  // mean a refused name was stored after all.
  for (const auto& f : test::ok(list_folders(*state_))) EXPECT_LE(f.name.size(), 2000u);
  for (const auto& tag : test::ok(list_tags(*state_))) EXPECT_LE(tag.tag.size(), 2000u);
  // Titles and bodies have no such bound.
  EXPECT_TRUE(save_note(*state_, {std::nullopt, repeat("t", 5000), repeat("b", 100000), std::nullopt, std::nullopt}));
}

TEST_F(FoldersTest, MovesRefuseCyclesEvenWhenStoredParentsAlreadyLoop) {
  const std::string a = folder("A");
  const std::string b = folder("B", a);
  const std::string c = folder("C", b);
  EXPECT_EQ(move_folder(*state_, a, a).error().message(), "circular folder parent");
  // C lies under B and B under A, so putting A below C would close a ring.
  EXPECT_EQ(move_folder(*state_, a, c).error().message(), "circular folder parent");
  EXPECT_EQ(find(a).parent_id, std::nullopt);
  // Moving C to the top and then directly under A is fine, as A is not among C's descendants.
  ASSERT_TRUE(move_folder(*state_, c, std::nullopt));
  ASSERT_TRUE(move_folder(*state_, c, a));
  EXPECT_EQ(find(c).parent_id, a);

  // A loop already on disk (written by an older or foreign writer) must not hang a move.
  const std::string x = folder("X");
  const std::string y = folder("Y", x);
  // X now has Y as parent and Y has X, so going up from either never reaches the top.
  sql("UPDATE folders SET parent_id = ?2 WHERE id = ?1", x, y);
  // A is not in the loop, yet the move is refused: the walk up from X must end when it comes round
  // again, and it counts that as circular.
  EXPECT_EQ(move_folder(*state_, a, x).error().message(), "circular folder parent");
}

TEST_F(FoldersTest, SortOrdersAndDeletion) {
  const std::string parent = folder("Parent");
  const std::string kid = folder("Kid", parent);
  const std::string grandkid = folder("Grandkid", kid);
  const std::string filed = note("filed", {}, parent);
  ASSERT_TRUE(set_folder_sort_order(*state_, kid, -2.5));
  // Sort orders are stored as given, negative and fractional values included.
  EXPECT_EQ(find(kid).sort_order, -2.5);
  // Unlike a rename, this reports a missing folder, with the same not-found text that notes use.
  EXPECT_EQ(set_folder_sort_order(*state_, "missing", 1).error().message(), "note not found");

  ASSERT_TRUE(delete_folder(*state_, parent));
  // Only direct children move to the top level; the grandchild stays under its own parent, and the
  // filed note survives without a folder.
  EXPECT_EQ(find(kid).parent_id, std::nullopt);
  EXPECT_EQ(find(grandkid).parent_id, kid);
  EXPECT_EQ(load_note(*state_, filed)->folder_id, std::nullopt);
  // Deleting a folder that is already gone still succeeds.
  EXPECT_TRUE(delete_folder(*state_, parent));

  ASSERT_TRUE(move_note_to_folder(*state_, filed, kid));
  EXPECT_EQ(load_note(*state_, filed)->folder_id, kid);
  // Filing a note elsewhere is not an edit, so its revision stays at 1.
  EXPECT_EQ(load_note(*state_, filed)->rev, 1);
  EXPECT_EQ(move_note_to_folder(*state_, filed, std::string("missing")).error().message(),
            "sqlite: FOREIGN KEY constraint failed");
  // An unknown note is passed over silently, while the unknown folder above is refused by the
  // foreign key.
  EXPECT_TRUE(move_note_to_folder(*state_, "no such note", kid));
}

TEST_F(FoldersTest, TagsAreCountedAndMatchedAsWholeItems) {
  const std::string work = note("w1", {"Work", "x_y"});
  const std::string lower = note("w2", {"work", "100%"});
  const std::string trashed = note("w3", {"Work"});
  const std::string untagged = note("none", {});
  ASSERT_TRUE(delete_note(*state_, trashed));

  std::map<std::string, std::int64_t> counts;
  std::vector<std::string> order;
  for (auto& t : test::ok(list_tags(*state_))) {
    counts[t.tag] = t.count;
    order.push_back(t.tag);
  }
  // Counting keeps the case: "Work" comes from w1 and the trashed w3, "work" from w2 alone.
  EXPECT_EQ(counts["Work"], 2) << "a trashed note's tags still count";
  EXPECT_EQ(counts["work"], 1);
  // The order is by bytes, with digits before capitals and capitals before small letters: "100%",
  // "Work", "work", "x_y".
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

  // Collects the matches in a set, so the order of the results does not matter.
  auto ids = [&](const std::string& tag) {
    std::set<std::string> found;
    for (auto& n : test::ok(list_notes_by_tag(*state_, tag))) found.insert(n.id);
    return found;
  };
  // Searching ignores case, unlike counting, and leaves out the trashed note.
  EXPECT_EQ(ids("work"), (std::set<std::string>{work, lower}));
  // The tag asked for is trimmed before it is compared.
  EXPECT_EQ(ids(" WORK "), (std::set<std::string>{work, lower}));
  EXPECT_EQ(ids("wor"), std::set<std::string>{});
  // "%" and "_" are taken literally, not as LIKE wildcards.
  EXPECT_EQ(ids("x_y"), std::set<std::string>{work});
  EXPECT_EQ(ids("xzy"), std::set<std::string>{});
  EXPECT_EQ(ids("100%"), std::set<std::string>{lower});
  EXPECT_EQ(ids("%"), std::set<std::string>{});
  // An empty tag is not refused, and its result includes notes that have no tags.
  EXPECT_TRUE(ids("").contains(untagged));
}

}  // namespace
}  // namespace quorvel::notes
