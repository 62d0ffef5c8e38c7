#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "notes/history.hpp"
#include "notes/search.hpp"
#include "web_sync_fixture.hpp"

namespace quorvel::test {
namespace {

using WebPulledNotes = WebSyncFixture;

bool has_note(const auto& hits, const std::string& id) {
  return std::ranges::any_of(hits, [&](const auto& hit) { return hit.note_id == id; });
}

// A note that arrives by a pull must be as findable, linked and replayable as one saved here.
TEST_F(WebPulledNotes, ArePartOfSearchBacklinksAndHistoryLikeLocalSaves) {
  save(*a_, std::nullopt, "Harbour", "where the boats rest");
  const std::string id = save(*a_, std::nullopt, "Ferry log", "left for [[Harbour]] with marmalade\n");
  ASSERT_TRUE(push(*a_));
  ASSERT_TRUE(pull(*b_));

  auto found = notes::search_notes(*b_, "marmalade");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(has_note(*found, id));
  auto links = notes::list_backlinks(*b_, "Harbour");
  ASSERT_TRUE(links) << links.error().message();
  EXPECT_TRUE(has_note(*links, id));

  save(*a_, id, "Ferry log", "left for [[Harbour]] with quince\n");
  ASSERT_TRUE(push(*a_));
  ASSERT_TRUE(pull(*b_));

  auto old_word = notes::search_notes(*b_, "marmalade");
  ASSERT_TRUE(old_word);
  EXPECT_FALSE(has_note(*old_word, id)) << "the full-text row still holds the replaced body";
  auto new_word = notes::search_notes(*b_, "quince");
  ASSERT_TRUE(new_word);
  EXPECT_TRUE(has_note(*new_word, id));

  // A local save after the pulls continues the same line of revisions, each readable again
  // from the logged changes.
  save(*b_, id, "Ferry log", "left for [[Harbour]] with quince and tea\n");
  auto history = notes::list_note_history(*b_, id);
  ASSERT_TRUE(history) << history.error().message();
  std::vector<std::int64_t> revs;
  for (const auto& entry : *history) revs.push_back(entry.rev);
  std::ranges::sort(revs);
  EXPECT_EQ(revs, (std::vector<std::int64_t>{1, 2, 3}));
  const char* bodies[] = {"left for [[Harbour]] with marmalade\n", "left for [[Harbour]] with quince\n",
                          "left for [[Harbour]] with quince and tea\n"};
  for (std::int64_t rev = 1; rev <= 3; ++rev) {
    auto body = notes::load_note_at_rev(*b_, id, rev);
    ASSERT_TRUE(body) << "rev " << rev << ": " << body.error().message();
    EXPECT_EQ(*body, bodies[rev - 1]) << "rev " << rev;
  }
  EXPECT_EQ(load(*b_, id).rev, 3);
}

// A pull that changes only the title keeps the document as it was and logs no change, as a
// local save of the same body does; the history still reads every revision.
TEST_F(WebPulledNotes, ATitleOnlyChangeLogsNoBodyChange) {
  const std::string id = save(*a_, std::nullopt, "Draft", "same body\n");
  ASSERT_TRUE(push(*a_));
  ASSERT_TRUE(pull(*b_));
  save(*a_, id, "Final", "same body\n");
  ASSERT_TRUE(push(*a_));
  const auto updates = count(*b_, "SELECT COUNT(*) FROM note_updates");
  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  EXPECT_EQ(pulled->imported_notes, 1);
  EXPECT_EQ(load(*b_, id).title, "Final");
  EXPECT_EQ(load(*b_, id).rev, 2);
  EXPECT_EQ(count(*b_, "SELECT COUNT(*) FROM note_updates"), updates);
  auto body = notes::load_note_at_rev(*b_, id, 2);
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(*body, "same body\n");
}

// A record repeated in the reply (an older and a newer copy of one note) is reconciled against
// what its first copy wrote, never against the vault as it was before the pull.
TEST_F(WebPulledNotes, ARepeatedRecordContinuesTheRevisionsItsFirstCopyWrote) {
  const std::string id = save(*a_, std::nullopt, "Twice", "first copy\n");
  ASSERT_TRUE(push(*a_));
  const auto address = standin_.only_address();
  ASSERT_TRUE(address);
  const auto first = nlohmann::json::parse(*standin_.vault_of(*address))["notes"][0];
  save(*a_, id, "Twice", "second copy\n");
  ASSERT_TRUE(push(*a_));
  auto vault = nlohmann::json::parse(*standin_.vault_of(*address));
  vault["notes"].insert(vault["notes"].begin(), first);
  standin_.set_vault(*address, vault.dump());

  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  EXPECT_EQ(pulled->imported_notes, 2);
  const auto note = load(*b_, id);
  EXPECT_EQ(note.body, "second copy\n");
  EXPECT_EQ(note.rev, 2);
  for (auto [rev, body] : {std::pair<std::int64_t, const char*>{1, "first copy\n"}, {2, "second copy\n"}}) {
    auto at = notes::load_note_at_rev(*b_, id, rev);
    ASSERT_TRUE(at) << "rev " << rev << ": " << at.error().message();
    EXPECT_EQ(*at, body) << "rev " << rev;
  }
}

}  // namespace
}  // namespace quorvel::test
