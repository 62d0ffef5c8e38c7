/*
 * Tests full-text search, backlinks and the lookup of wikilink titles on notes saved through the
 * normal command. The helpers reduce hits to sets of note ids, so most checks ignore order; where
 * a count or a snippet matters, the test looks at the hits themselves.
 */
#include "notes/search.hpp"

#include <gtest/gtest.h>

#include <set>

#include "notes/notes.hpp"
#include "support/ok.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::notes {
namespace {

class SearchTest : public test::VaultFixture {
 protected:
  static std::string note(const std::string& title, const std::string& body) {
    return *save_note(*state_, {std::nullopt, title, body, std::nullopt, std::nullopt});
  }
  static std::set<std::string> found(const std::string& query) {
    auto hits = search_notes(*state_, query);
    EXPECT_TRUE(hits) << query << ": " << (hits ? "" : hits.error().message());
    std::set<std::string> ids;
    for (auto& h : *hits) ids.insert(h.note_id);
    return ids;
  }
  static std::set<std::string> linking(const std::string& title) {
    std::set<std::string> ids;
    for (auto& h : test::ok(list_backlinks(*state_, title))) ids.insert(h.note_id);
    return ids;
  }
};

// The query is one phrase: its words must stand side by side in order, and the last may be just
// the start of a word. So "hel wor" finds "hel world" but not "hello world", and "world hello"
// finds nothing.
TEST_F(SearchTest, PhrasePrefixIgnoringCaseAndDiacritics) {
  const std::string cafe = note("Trip", "Le <b>Café</b> Crème au coin");
  const std::string hel = note("h1", "words hel world");
  const std::string hello = note("h2", "words hello world");
  const std::string titled = note("Zeppelin manual", "first words of the body");
  EXPECT_EQ(found("cafe creme"), std::set<std::string>{cafe});
  EXPECT_EQ(found("CAF"), std::set<std::string>{cafe});
  EXPECT_EQ(found("hel wor"), std::set<std::string>{hel});
  EXPECT_EQ(found("hello wor"), std::set<std::string>{hello});
  // Quotes in the query do not change the result.
  EXPECT_EQ(found("\"hello\" wor"), std::set<std::string>{hello});
  EXPECT_EQ(found("world hello"), std::set<std::string>{});
  EXPECT_EQ(found("zeppelin"), std::set<std::string>{titled});
  auto hits = *search_notes(*state_, "cafe");
  ASSERT_EQ(hits.size(), 1u);
  // The mark surrounds the word as it was written, with its accent and capital, though the query
  // had neither.
  EXPECT_NE(hits[0].snippet.find("<mark>Café</mark>"), std::string::npos) << hits[0].snippet;
}

TEST_F(SearchTest, OddQueriesAreEmptyOrHarmless) {
  note("plain", "some ordinary words AND OR NOT near");
  // The last one is an ideographic space, which counts as blank like the ASCII ones.
  for (std::string query : {"", "   \t", "\"", "\"\"\"", "\u3000"}) {
    EXPECT_EQ(found(query), std::set<std::string>{}) << query;
  }
  // These mean something in the full-text query language, or would end a string. They must be
  // taken as plain text, so the check is for success and not for hits.
  for (std::string query : {"AND", "title:x", "(a OR b", "near*", "a - b", "\\", "'"}) {
    EXPECT_TRUE(search_notes(*state_, query)) << query;
  }
  EXPECT_TRUE(search_notes(*state_, std::string(1 << 20, 'q')));
}

TEST_F(SearchTest, AtMostTwentyHitsAndNothingFromTheTrash) {
  for (int i = 0; i < 30; ++i) note("many " + std::to_string(i), "needle in haystack");
  EXPECT_EQ(search_notes(*state_, "needle")->size(), 20u);
  const std::string gone = note("gone", "uniqueword");
  ASSERT_TRUE(delete_note(*state_, gone));
  EXPECT_EQ(found("uniqueword"), std::set<std::string>{});
  // Restoring must put the note back into the index, or it would exist but not be found.
  ASSERT_TRUE(restore_note(*state_, gone));
  EXPECT_EQ(found("uniqueword"), std::set<std::string>{gone});
}

TEST_F(SearchTest, BacklinksMatchTheBareTitleOnly) {
  const std::string exact = note("a", "see [[Project X]] now");
  const std::string other_case = note("b", "see [[project x]]");
  note("c", "see [[Project X|the project]]");
  note("d", "see [[Project X2]]");
  const std::string underscore = note("e", "see [[Plan_A]]");
  note("f", "see [[PlanBA]] and [[Plan%]]");
  const std::string empty = note("g", "odd [[]] pair");
  // Case is ignored, but a link with an alias or a longer title does not count.
  EXPECT_EQ(linking("Project X"), (std::set<std::string>{exact, other_case}));
  // Underscore and percent are wildcards in SQL's LIKE and must match literally here: otherwise
  // "Plan_A" would also find "PlanBA", and "Plan%" would find two notes instead of one.
  EXPECT_EQ(linking("Plan_A"), std::set<std::string>{underscore});
  EXPECT_EQ(linking("Plan%").size(), 1u);
  EXPECT_EQ(linking(""), std::set<std::string>{empty});
}

TEST_F(SearchTest, ResolveWikilinksFindsEveryNoteOfEachTitle) {
  EXPECT_TRUE(resolve_wikilinks(*state_, {})->empty());
  const std::string first = note("Twin", "1");
  const std::string second = note("Twin", "2");
  const std::string single = note("Single", "3");
  // Unlike backlinks, this lookup minds case: "twin" adds no hits. Titles without a note are left
  // out.
  auto hits = *resolve_wikilinks(*state_, {"Twin", "Single", "twin", "nobody"});
  // Counted before the ids go into a set, which would hide a note returned twice.
  ASSERT_EQ(hits.size(), 3u);
  std::set<std::string> ids;
  for (auto& h : hits) ids.insert(h.note_id);
  EXPECT_EQ(ids, (std::set<std::string>{first, second, single}));
}

TEST(SearchLocked, ReadCommandsNeedAnOpenVault) {
  vault::AppState state;
  // A blank query and an empty title list would give empty results on an open vault, so the lock
  // is checked before the input.
  EXPECT_EQ(search_notes(state, "   ").error().message(), "vault locked");
  EXPECT_EQ(list_backlinks(state, "x").error().message(), "vault locked");
  EXPECT_EQ(resolve_wikilinks(state, {}).error().message(), "vault locked");
}

}  // namespace
}  // namespace quorvel::notes
