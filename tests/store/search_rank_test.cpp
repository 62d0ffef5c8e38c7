#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/db.hpp"
#include "store/fts.hpp"
#include "store/fts_rank.hpp"
#include "store/sql.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::store {
namespace {

using Hits = std::vector<std::vector<std::string>>;

// The hits as the index ranks them itself.
Hits ranked_by_the_index(Db& db, const std::string& expression) {
  auto rows = sql_of(db).query_all(
      "SELECT note_id, title, snippet(notes_fts, 2, '<mark>', '</mark>', '…', 10) FROM notes_fts "
      "WHERE notes_fts MATCH ?1 ORDER BY rank LIMIT 20",
      [](Row& row) {
        return std::vector<std::string>{row.text(0), row.text(1), row.text(2)};
      },
      expression);
  EXPECT_TRUE(rows) << rows.error().message();
  return rows ? *rows : Hits{};
}

Hits searched(Db& db, const std::string& query) {
  auto hits = search_fts(db, query);
  EXPECT_TRUE(hits) << hits.error().message();
  Hits out;
  if (hits) {
    for (auto& hit : *hits) out.push_back({hit.note_id, hit.title, hit.snippet});
  }
  return out;
}

// The full-text table as vaults made before it kept prefix lists were given it.
constexpr const char* kTableWithoutPrefixLists =
    "DROP TABLE notes_fts; "
    "CREATE VIRTUAL TABLE notes_fts USING fts5(note_id UNINDEXED, title, body, "
    "tokenize = 'unicode61 remove_diacritics 2'); "
    "CREATE INDEX IF NOT EXISTS idx_notes_fts_note_id ON notes_fts_content(c0);";

// Bodies of few words, many of them alike, so that scores tie often, and of many lengths; some
// notes match by their title alone.
void fill_with_ties(Db& db) {
  const std::vector<std::string> words = {"apple", "apricot", "banana", "berry", "quince", "quartz",
                                          "alpha", "beta",    "ab",     "abc",   "Äpfel",  "zed"};
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    std::string body;
    const int length = i % 7 == 0 ? 6 : 1 + static_cast<int>(random() % 60);
    for (int k = 0; k < length; ++k) body += words[random() % words.size()] + " ";
    if (i % 7 == 0)
      body = "apple banana apple zed zed zed";  // the same text many times: equal scores
    const std::string title = i % 11 == 0 ? "apple title" : "Note " + std::to_string(i);
    ASSERT_TRUE(reindex_fts(db, "n" + std::to_string(i), title, body));
  }
}

// Each row scores higher than the rows before it (shorter bodies, the same count of matches), so
// every row may be among the best when it is read and earlier ones keep falling behind.
void fill_rising(Db& db) {
  for (int i = 0; i < 300; ++i) {
    std::string body = "quince apple ";
    for (int k = 0; k < 300 - i; ++k) body += "berry ";
    ASSERT_TRUE(reindex_fts(db, "n" + std::to_string(i), "Note " + std::to_string(i), body));
  }
}

// The hits, their snippets and their order must be the ones "ORDER BY rank LIMIT 20" gives, with
// and without the index's prefix lists.
TEST(SearchRank, SameHitsInTheSameOrderAsTheIndexsOwnRank) {
  struct Case {
    const char* name;
    void (*fill)(Db&);
    bool prefix_lists;
  };
  const Case cases[] = {{"ties", fill_with_ties, true},
                        {"ties, table without prefix lists", fill_with_ties, false},
                        {"rising scores", fill_rising, true},
                        {"rising scores, table without prefix lists", fill_rising, false}};
  const std::string queries[] = {"a",   "ap",           "apple", "b",  "q",      "z",    "qu",
                                 "zed", "apple banana", "apfel", "ab", "note 1", "x",    "Ä"};
  for (const auto& c : cases) {
    test::TempDir dir;
    auto db = Db::open(dir / "vault.sqlite", "passphrase");
    ASSERT_TRUE(db);
    if (!c.prefix_lists) {
      ASSERT_TRUE(sql_of(*db).execute_script(kTableWithoutPrefixLists));
    }
    c.fill(*db);
    for (const auto& query : queries) {
      EXPECT_EQ(searched(*db, query), ranked_by_the_index(*db, "\"" + query + "\"*"))
          << c.name << ", query: " << query;
    }
  }
}

// A vault whose table has no prefix lists is opened as it is, its rows searched as before.
TEST(SearchRank, ATableWithoutPrefixListsIsKeptOnOpen) {
  test::TempDir dir;
  {
    auto db = Db::open(dir / "vault.sqlite", "passphrase");
    ASSERT_TRUE(db);
    ASSERT_TRUE(sql_of(*db).execute_script(kTableWithoutPrefixLists));
    ASSERT_TRUE(reindex_fts(*db, "n1", "Quince", "a quince tree"));
  }
  auto db = Db::open(dir / "vault.sqlite", "passphrase");
  ASSERT_TRUE(db);
  auto definition = sql_of(*db).query_one("SELECT sql FROM sqlite_schema WHERE name = 'notes_fts'",
                                  [](Row& row) { return row.text(0); });
  ASSERT_TRUE(definition && *definition);
  EXPECT_EQ(definition->value().find("prefix"), std::string::npos) << definition->value();
  EXPECT_EQ(searched(*db, "q"), (Hits{{"n1", "Quince", "a <mark>quince</mark> tree"}}));
}

// The rarity factor needs the number of rows holding the phrase: every row counts once, also when
// every row of the table matches; the first rows always pass, to fill the wanted best.
TEST(SearchRank, CountsEachMatchingRowOnce) {
  test::TempDir dir;
  auto db = Db::open(dir / "vault.sqlite", "passphrase");
  ASSERT_TRUE(db);
  for (int i = 0; i < 30; ++i) {
    const std::string body = i % 3 == 0 ? "common rare" : "common words " + std::string(static_cast<std::size_t>(i), 'x');
    ASSERT_TRUE(reindex_fts(*db, "n" + std::to_string(i), "t", body));
  }
  for (const auto& [expression, matching] : {std::pair{"\"common\"*", 30}, std::pair{"\"rare\"*", 10}}) {
    RankPass pass(sql_of(*db).handle(), 5);
    RankPassScope current(pass);
    auto passed = sql_of(*db).query_all(
        "SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?1 AND quorvel_rank_filter(notes_fts)",
        [](Row& row) { return row.integer(0); }, std::string(expression));
    ASSERT_TRUE(passed) << passed.error().message();
    EXPECT_EQ(pass.rows_matched, matching) << expression;
    EXPECT_EQ(pass.table_rows, 30);
    ASSERT_GE(passed->size(), 5u) << expression;
    EXPECT_LT(passed->size(), static_cast<std::size_t>(matching)) << expression;
  }
}

}  // namespace
}  // namespace quorvel::store
