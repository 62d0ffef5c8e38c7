/*
 * Compares list_backlinks with a plain LIKE scan of the indexed bodies: whatever shortcut the
 * query takes through the full-text index, it has to give the same note ids. Each test first adds
 * notes and their index rows, then runs a table of titles through both found and scanned. Literal
 * expectations follow, so that two sides agreeing on a wrong answer would still show.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "db_fixture.hpp"
#include "store/fts.hpp"
#include "store/like.hpp"
#include "store/sql.hpp"

namespace quorvel::store::test {
namespace {

using BacklinksTest = VaultDbTest;

// What a scan of every row finds: the answer the narrowed query must give for any title.
std::set<std::string> scanned(Db& db, std::string_view title) {
  // The title is escaped so that its own % and _ count as plain characters, leaving the outer %
  // signs as the wildcards. LIKE folds ASCII case, which is why a link to project x counts for
  // Project X.
  auto rows = sql_of(db).query_all("SELECT note_id FROM notes_fts WHERE body LIKE ?1 ESCAPE '\\'",
                           [](Row& row) { return row.text(0); },
                           "%[[" + escape_like(title) + "]]%");
  EXPECT_TRUE(rows);
  return {rows->begin(), rows->end()};
}

// Collecting into a set drops order and repeats, so the comparison with the scan is about
// membership alone.
std::set<std::string> found(Db& db, std::string_view title) {
  auto rows = list_backlinks(db, title);
  EXPECT_TRUE(rows) << title << ": " << rows.error().message();
  std::set<std::string> ids;
  for (auto& row : *rows) ids.insert(row.note_id);
  return ids;
}

TEST_F(BacklinksTest, NarrowedByTheIndexYetEqualToAFullScan) {
  // Ids follow the position in this array, n0 for the first body, so inserting or reordering
  // entries shifts the ids expected at the end.
  const std::string bodies[] = {
      "plain [[Project X]] link",        "[[project x]] lower case",
      "[[Project X|shown]] aliased",     "[[Project X2]] longer",
      "[[Ünïcödé Tïtle]] accents",       "[[Unicode Title]] no accents",
      "[[C++]] and [[C#]]",              "quote [[He said \"hi\"]]",
      "keywords [[AND OR NOT]]",         "[[]] empty pair",
      "[[!!]] punctuation only",         "[[🙂]] emoji only",
      "[[x.y]] dotted",                  "[[x y]] spaced",
      "[[50% off_sale]] wildcards",      "text[[Glued]]text",
      "[[日本語のノート]] CJK",          "[[  spaced  ]] blanks",
  };
  int n = 0;
  for (const auto& body : bodies) {
    const std::string id = "n" + std::to_string(n++);
    add_note({id, "t"});
    ASSERT_TRUE(reindex_fts(db(), id, "t", body));
  }
  // Titles such as !! or the empty one offer no letters or digits to search for and must still
  // agree with the scan. Left unescaped, the title _ would match the one-character emoji link.
  const std::string titles[] = {"Project X", "PROJECT x", "Ünïcödé Tïtle", "Unicode Title",
                                "unicode title", "C++", "C#", "He said \"hi\"", "AND OR NOT",
                                "", "!!", "🙂", "x.y", "x y", "50% off_sale", "Glued",
                                "日本語のノート", "  spaced  ", "spaced", "Project", "_"};
  for (const auto& title : titles) {
    EXPECT_EQ(found(db(), title), scanned(db(), title)) << "title: " << title;
  }
  // n0 and n1 differ only in ASCII case. The alias in n2 and the longer title in n3 have no ]]
  // directly after the title, so they do not count.
  EXPECT_EQ(found(db(), "Project X"), (std::set<std::string>{"n0", "n1"}));
}

// Titles of several words, one of them in nearly every body: the rows are narrowed by the rarest
// word, and still only a link to the whole title counts, in the rows' stored order.
TEST_F(BacklinksTest, TitlesOfSeveralWordsNarrowedByTheRarestStillNeedTheWholeLink) {
  // Apart from case, only b0, b3 and b7 hold the exact link to Note 17. The others have the words
  // apart, reversed, spaced differently or inside a longer number, so finding both words is not
  // enough.
  const std::string bodies[] = {
      "[[Note 17]] first",       "note and 17 apart",      "[[Note 170]] longer",
      "[[note 17]] lower case",  "17 [[Note 7]] [[1 Note]]", "[[Note\t17]] a tab",
      "[[Note  17]] two blanks", "see [[Note 17]] again",  "[[17 Note]] reversed",
  };
  int n = 0;
  for (const auto& body : bodies) {
    const std::string id = "b" + std::to_string(n++);
    add_note({id, "t"});
    ASSERT_TRUE(reindex_fts(db(), id, "t", body));
  }
  // Forty more bodies use the word note and link to Note 0 through Note 4, eight each. That makes
  // note common while 17 stays rare, and gives the title Note 1 eight matches.
  for (int i = 0; i < 40; ++i) {
    const std::string id = "c" + std::to_string(i);
    add_note({id, "t"});
    ASSERT_TRUE(reindex_fts(db(), id, "t", "a note of the crowd [[Note " + std::to_string(i % 5) + "]]"));
  }
  const std::string titles[] = {"Note 17", "note 17", "Note\t17", "Note  17", "17 Note", "Note 1",
                                "Note", "17", " Note 17 ", "Note 17 missing"};
  for (const auto& title : titles) {
    EXPECT_EQ(found(db(), title), scanned(db(), title)) << "title: " << title;
  }
  auto rows = list_backlinks(db(), "Note 17");
  ASSERT_TRUE(rows);
  // A vector keeps the returned order and any repeats, which the set built by found would hide.
  std::vector<std::string> ids;
  for (const auto& row : *rows) ids.push_back(row.note_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b0", "b3", "b7"}));
}

// Bodies and titles whose bytes a plain comparison could read differently from SQL's LIKE: case
// beyond ASCII, a NUL (where LIKE stops reading), bytes that are not UTF-8.
TEST_F(BacklinksTest, UnusualBytesAreComparedAsLikeDoes) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of literals with an embedded NUL; converted from a plain
  // literal, the string would end at the NUL and lose its tail.
  const std::string bodies[] = {
      "[[Über]] upper",          "[[über]] lower",     "before\0 [[Hidden]] after a NUL"s,
      "[[Bad \xff title]] raw", "[[Bad \xef\xbf\xbd title]]", "[[Bad \xc0\xaf title]] overlong",
      "[[a\0b]] with a NUL"s,   "[[a]] plain",
  };
  int n = 0;
  for (const auto& body : bodies) {
    const std::string id = "u" + std::to_string(n++);
    add_note({id, "t"});
    ASSERT_TRUE(reindex_fts(db(), id, "t", body));
  }
  const std::string titles[] = {"Über", "über", "ÜBER", "Hidden", "Bad \xff title", "Bad \xef\xbf\xbd title",
                                "Bad \xc0\xaf title", "a\0b"s, "a", "Bad"};
  for (const auto& title : titles) {
    EXPECT_EQ(found(db(), title), scanned(db(), title)) << "title: " << title;
  }
  // LIKE folds case for ASCII letters alone, so the lower-case ü in u1 is a different character.
  EXPECT_EQ(found(db(), "Über"), (std::set<std::string>{"u0"}));
  EXPECT_EQ(found(db(), "Hidden"), std::set<std::string>{});
}

}  // namespace
}  // namespace quorvel::store::test
