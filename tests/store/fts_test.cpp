/*
 * Checks the full-text rows of notes: how writing, deleting, searching and looking up backlinks
 * treat the notes_fts table. The tests write through reindex_fts or, in the place of other
 * writers, through plain SQL, then read the table back directly or through search_fts and
 * list_backlinks. The rule behind the write tests is that a reindex leaves one row for its note
 * and touches no row of another note, whoever wrote the rows before.
 */
#include "store/fts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/db_fixture.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

using Strings = std::vector<std::string>;

class DbFts : public test::VaultDbTest {
 protected:
  // What the full-text table holds for a note, one entry per row.
  static Strings bodies_of(std::string_view note_id) {
    auto rows = sql_of(db()).query_all(
        "SELECT body FROM notes_fts WHERE note_id = ?1 ORDER BY rowid",
        [](Row& row) { return row.text(0); }, note_id);
    // A failed query marks the test as failed and gives an empty list, so an error result is not
    // dereferenced.
    EXPECT_TRUE(rows);
    return rows ? *rows : Strings{};
  }

  // A row as another writer puts it: a plain insert under the next free rowid.
  static void insert_plain(std::string_view note_id, std::string_view body) {
    // A fatal assertion in a helper leaves only the helper; the calling test runs on and reports
    // its own mismatches as well.
    ASSERT_TRUE(sql_of(db()).execute("INSERT INTO notes_fts(note_id, title, body) VALUES(?1, 't', ?2)",
                             note_id, body));
  }

  static void reindex(std::string_view note_id, std::string_view body) {
    // The title is the same for each note, so tests must search for words of the body to tell
    // notes apart.
    auto done = reindex_fts(db(), note_id, "title", body);
    ASSERT_TRUE(done) << done.error().message();
  }

  // Gives the note ids sorted by name, so the cases do not depend on the order of the hits.
  // Repeated ids are kept, which makes a note that is found twice visible.
  static Strings search(std::string_view query) {
    auto hits = search_fts(db(), query);
    EXPECT_TRUE(hits) << hits.error().message();
    Strings ids;
    if (hits) {
      for (const auto& hit : *hits) ids.push_back(hit.note_id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(DbFts, ReindexLeavesExactlyOneRowPerNote) {
  reindex("a", "one");
  reindex("b", "bee");
  reindex("a", "two");
  reindex("a", "three");
  EXPECT_EQ(bodies_of("a"), (Strings{"three"}));
  EXPECT_EQ(bodies_of("b"), (Strings{"bee"}));
  // The replaced text must be gone from the index too, not just from the row that is read back.
  EXPECT_EQ(search("two"), Strings{});
  EXPECT_EQ(search("three"), (Strings{"a"}));
}

TEST_F(DbFts, RowsWrittenByOtherWritersAreReplaced) {
  // Written before this connection ever reindexed, including a duplicate a damaged vault holds.
  insert_plain("a", "legacy a");
  // b's row lies between the two rows of a, so clearing a's duplicates must not sweep up what is
  // in between.
  insert_plain("b", "legacy b");
  insert_plain("a", "legacy a again");
  reindex("a", "fresh a");
  EXPECT_EQ(bodies_of("a"), (Strings{"fresh a"}));
  EXPECT_EQ(bodies_of("b"), (Strings{"legacy b"}));

  // Written by another connection after this one had its bearings.
  {
    // The block closes the second connection before the reindexing below. By then b has two rows,
    // the legacy one and this one, and c has a row that this connection never wrote.
    auto other = Db::open(vault_path(), "test passphrase");
    ASSERT_TRUE(other) << other.error().message();
    ASSERT_TRUE(
        sql_of(*other).execute("INSERT INTO notes_fts(note_id, title, body) VALUES('b', 't', "
                       "'other b'), ('c', 't', 'other c')"));
  }
  reindex("b", "fresh b");
  reindex("c", "fresh c");
  EXPECT_EQ(bodies_of("b"), (Strings{"fresh b"}));
  EXPECT_EQ(bodies_of("c"), (Strings{"fresh c"}));
  // One row each for a, b and c; a leftover duplicate would raise the count.
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 3);
}

TEST_F(DbFts, StatementsOfOtherCallersOnTheConnectionAreFollowed) {
  reindex("a", "a one");
  reindex("b", "b one");
  // The trash path drops a's row, the highest; a plain save of c then reuses its rowid.
  ASSERT_TRUE(sql_of(db()).execute("DELETE FROM notes_fts WHERE note_id = 'a'"));
  // c has no row yet, so this delete matches nothing, and the insert after it is c's first row.
  ASSERT_TRUE(sql_of(db()).execute("DELETE FROM notes_fts WHERE note_id = 'c'"));
  insert_plain("c", "c plain");
  // a has no row at this point. The reindex must add one without taking c's row for its own, which
  // the next check would show.
  reindex("a", "a two");
  EXPECT_EQ(bodies_of("c"), (Strings{"c plain"}));
  reindex("c", "c two");
  EXPECT_EQ(bodies_of("c"), (Strings{"c two"}));

  // A row moved to another note belongs to that note from then on.
  ASSERT_TRUE(sql_of(db()).execute("UPDATE notes_fts SET note_id = 'd' WHERE note_id = 'b'"));
  // After the update b has no row, so its text must go into a new one; writing over the old row
  // would destroy what is now d's.
  reindex("b", "b two");
  EXPECT_EQ(bodies_of("d"), (Strings{"b one"}));
  reindex("d", "d two");
  EXPECT_EQ(bodies_of("d"), (Strings{"d two"}));
  EXPECT_EQ(bodies_of("a"), (Strings{"a two"}));
  EXPECT_EQ(bodies_of("b"), (Strings{"b two"}));
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 4);
}

TEST_F(DbFts, ARolledBackReindexLeavesTheOldRowFindable) {
  reindex("a", "kept");
  auto failed = db().transaction([&]() -> DbResult<void> {
    if (auto done = reindex_fts(db(), "a", "t", "dropped"); !done) return done;
    // The reindex has succeeded by now; returning an error makes the transaction undo it.
    return std::unexpected(DbError::sqlite("caller gave up"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(bodies_of("a"), (Strings{"kept"}));
  // The next reindex must replace the restored row. Were it to aim at the row that was rolled
  // back, "kept" would stay beside "after".
  reindex("a", "after");
  EXPECT_EQ(bodies_of("a"), (Strings{"after"}));

  // The second call has to replace a row that the first wrote in the same transaction, before any
  // commit.
  auto committed = db().transaction([&]() -> DbResult<void> {
    if (auto done = reindex_fts(db(), "a", "t", "inside"); !done) return done;
    return reindex_fts(db(), "a", "t", "inside again");
  });
  ASSERT_TRUE(committed) << committed.error().message();
  EXPECT_EQ(bodies_of("a"), (Strings{"inside again"}));
}

TEST_F(DbFts, DeletingRemovesEveryRowOfTheNoteOnly) {
  insert_plain("a", "legacy a");
  reindex("b", "b");
  insert_plain("a", "legacy a again");
  ASSERT_TRUE(delete_fts_rows(db(), "a"));
  EXPECT_EQ(bodies_of("a"), Strings{});
  EXPECT_EQ(bodies_of("b"), (Strings{"b"}));
  // A note without rows is no error, so callers need not check first.
  ASSERT_TRUE(delete_fts_rows(db(), "missing"));
  ASSERT_TRUE(delete_fts_rows(db(), "b"));
  reindex("a", "back");
  EXPECT_EQ(bodies_of("a"), (Strings{"back"}));
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 1);
}

// The words must stand in the given order and the last may be cut short: "quick bro" finds "quick
// brown", while "brown quick" finds just the reversed note. Quotes are dropped rather than treated
// as breaks, since wo"rd still finds "word". Case and accents do not count, and the title is
// searched along with the body.
TEST_F(DbFts, SearchTakesTheQueryAsOnePrefixPhrase) {
  const struct {
    const char* id;
    const char* body;
  } notes[] = {
      {"fox", "the quick brown fox"},  {"reversed", "brown quick"}, {"word", "a word here"},
      {"cafe", "caf\xc3\xa9 au lait"}, {"title-only", "nothing"},
  };
  for (const auto& note : notes) reindex(note.id, note.body);
  // Replaces the row from the loop, so that "quart" can match by the title alone.
  ASSERT_TRUE(reindex_fts(db(), "title-only", "Quarterly", "nothing"));

  const struct {
    std::string query;
    Strings found;
  } cases[] = {
      {"quick brown", {"fox"}},
      {"quick bro", {"fox"}},
      {"brown quick", {"reversed"}},
      {"wo\"rd", {"word"}},
      {"\"word\"", {"word"}},
      {"wor", {"word"}},
      {"QUICK", {"fox", "reversed"}},
      {"cafe", {"cafe"}},
      {"\xe3\x80\x80word\xc2\xa0", {"word"}},  // trimmed of Unicode white space
      {"\"\"\"", {}},                          // the empty phrase matches nothing
      {"quart", {"title-only"}},
      {"OR", {}},  // operators are words inside a phrase
      {"fox*", {"fox"}},
      {"a) AND (b", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(search(c.query), c.found) << c.query;
}

TEST_F(DbFts, SearchMarksTheMatchAndStopsAtTwenty) {
  reindex("n", "alpha beta gamma");
  auto hits = search_fts(db(), "beta");
  ASSERT_TRUE(hits && hits->size() == 1u);
  EXPECT_EQ((*hits)[0].title, "title");
  EXPECT_EQ((*hits)[0].snippet, "alpha <mark>beta</mark> gamma");

  // 25 notes share the word, five more than the limit; the surplus is cut off without an error.
  for (int i = 0; i < 25; ++i)
    reindex("many" + std::to_string(i), "common word " + std::to_string(i));
  auto capped = search_fts(db(), "common");
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->size(), 20u);
}

// A link counts when the whole text between the brackets is the title, so [[Home|start]] is no hit
// for "Home". ASCII case is ignored, but an accented capital differs from its small letter.
// Wildcard characters stand for themselves: "a_c" does not find [[abc]]. A note that links to
// itself is listed.
TEST_F(DbFts, BacklinksMatchTheTitleLiterally) {
  const struct {
    const char* id;
    const char* body;
  } notes[] = {
      {"plain", "see [[Home]] now"},     {"lower", "see [[home]]"},
      {"display", "see [[Home|start]]"}, {"abc", "see [[abc]]"},
      {"underscore", "see [[a_c]]"},     {"fifty-off", "see [[50 off]]"},
      {"percent", "see [[50%]]"},        {"slash", "see [[back\\slash]]"},
      {"self", "I am [[self]]"},         {"accent", "[[\xc3\x89t\xc3\xa9]]"},
  };
  for (const auto& note : notes) reindex(note.id, note.body);
  add_note({.id = "trashed", .title = "T", .deleted_at = 1});  // no full-text row

  const struct {
    std::string title;
    Strings found;
  } cases[] = {
      {"Home", {"lower", "plain"}}, {"a_c", {"underscore"}},
      {"50%", {"percent"}},         {"%", {}},
      {"back\\slash", {"slash"}},   {"self", {"self"}},
      {"\xc3\xa9t\xc3\xa9", {}},    {"\xc3\x89t\xc3\xa9", {"accent"}},
  };
  for (const auto& c : cases) {
    auto rows = list_backlinks(db(), c.title);
    ASSERT_TRUE(rows) << rows.error().message();
    Strings ids;
    for (const auto& row : *rows) ids.push_back(row.note_id);
    // Sorted because the cases state which notes are found, not their order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.found) << c.title;
  }
}

}  // namespace
}  // namespace quorvel::store
