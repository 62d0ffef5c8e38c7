/*
 * Runs the note commands against a real vault: saving, loading, pinning, trashing, restoring,
 * purging, history and the daily note. The fixture's helpers call the commands on the shared
 * state_ and report failures, while the tests compare ids, revision numbers and error messages.
 * Some tests go around the commands and write SQL through the session, to plant folders or damage
 * a stored snapshot. The last groups need no fixture: one uses a state that was not opened, the
 * other checks dates alone.
 */
#include "notes/notes.hpp"

#include <gtest/gtest.h>

#include "notes/history.hpp"
#include "store/sql.hpp"
#include "support/ok.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::notes {
namespace {

using vault::AppState;

// The helpers return values, so they use EXPECT, as a fatal assertion needs a void function. After
// a failure they hand back a placeholder and the test goes on.
class NotesTest : public test::VaultFixture {
 protected:

  // An absent id makes a new note. Absent tags do not mean "keep the old ones": a save without
  // them leaves the note with none.
  static std::string save(std::optional<std::string> id, std::string title, std::string body,
                          std::optional<std::vector<std::string>> tags = std::nullopt,
                          std::optional<std::string> folder = std::nullopt) {
    // The request takes the folder before the tags, the reverse of this helper's parameters.
    auto saved = save_note(*state_, {std::move(id), std::move(title), std::move(body),
                                     std::move(folder), std::move(tags)});
    EXPECT_TRUE(saved) << (saved ? "" : saved.error().message());
    return saved ? *saved : "";
  }
  static NoteFull load(const std::string& id) {
    auto note = load_note(*state_, id);
    EXPECT_TRUE(note) << (note ? "" : note.error().message());
    return note ? *note : NoteFull{};
  }
  static std::vector<std::int64_t> history_revs(const std::string& id) {
    std::vector<std::int64_t> revs;
    for (const auto& entry : test::ok(list_note_history(*state_, id))) revs.push_back(entry.rev);
    return revs;
  }
  static std::string body_at(const std::string& id, std::int64_t rev) {
    auto text = load_note_at_rev(*state_, id, rev);
    EXPECT_TRUE(text) << rev << ": " << (text ? "" : text.error().message());
    // Not an empty string, because an empty body is a valid result and would hide the error.
    return text ? *text : "<error>";
  }
};

TEST_F(NotesTest, MainRoadFromSaveToPurge) {
  const std::string id = save(std::nullopt, "Groceries", "milk");
  EXPECT_EQ(id.size(), 36u);
  NoteFull note = load(id);
  EXPECT_EQ(note.body, "milk");
  EXPECT_EQ(note.rev, 1);
  // Saving under a known id returns that id and raises the revision by one, so two more saves
  // bring the note to revision 3.
  EXPECT_EQ(save(id, "Groceries", "milk\neggs"), id);
  EXPECT_EQ(save(id, "Groceries", "milk\neggs\nbread 🍞"), id);
  note = load(id);
  EXPECT_EQ(note.body, "milk\neggs\nbread 🍞");
  EXPECT_EQ(note.rev, 3);
  // History lists the newest revision first.
  EXPECT_EQ(history_revs(id), (std::vector<std::int64_t>{3, 2, 1}));
  EXPECT_EQ(body_at(id, 1), "milk");
  EXPECT_EQ(body_at(id, 2), "milk\neggs");
  EXPECT_EQ(body_at(id, 3), "milk\neggs\nbread 🍞");

  ASSERT_TRUE(set_note_pinned(*state_, id, true));
  auto listed = *list_notes(*state_, std::nullopt);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front().id, id);
  EXPECT_TRUE(listed.front().pinned);

  ASSERT_TRUE(delete_note(*state_, id));
  for (const auto& summary : test::ok(list_notes(*state_, std::nullopt))) EXPECT_NE(summary.id, id);
  auto trashed = *list_trashed_notes(*state_);
  ASSERT_FALSE(trashed.empty());
  EXPECT_EQ(trashed.front().id, id);
  EXPECT_GT(trashed.front().deleted_at, 0);
  EXPECT_EQ(load(id).body, "milk\neggs\nbread 🍞") << "a trashed note still loads";

  ASSERT_TRUE(restore_note(*state_, id));
  EXPECT_TRUE(list_trashed_notes(*state_)->empty());
  // Purging removes the history along with the note. Listing that history then gives an empty
  // list, while asking for a revision gives an error.
  ASSERT_TRUE(purge_note(*state_, id));
  EXPECT_EQ(load_note(*state_, id).error().message(), "note not found");
  EXPECT_TRUE(list_note_history(*state_, id)->empty());
  EXPECT_EQ(load_note_at_rev(*state_, id, 3).error().message(), "note not found");
}

// A revision number counts saves, but the history holds a row just for saves that changed the
// body. Replay has to bridge the gaps between the two.
TEST_F(NotesTest, ReplayStaysRightAcrossSavesThatLeaveTheBody) {
  const std::string id = save(std::nullopt, "Plan", "A");
  save(id, "Plan", "A");                           // rev 2: same body (autosave of a shown note)
  save(id, "Plan v2", "A");                        // rev 3: title only
  save(id, "Plan v2", "A", std::vector<std::string>{"work"});  // rev 4: tags only
  // Pinning, trashing and restoring do not use up a revision number: the next save is still
  // revision 5, and the one after the restore is 7.
  ASSERT_TRUE(set_note_pinned(*state_, id, true));
  save(id, "Plan v2", "AB");                       // rev 5
  ASSERT_TRUE(delete_note(*state_, id));
  save(id, "Plan v2", "AB");                       // rev 6: saved while in the trash
  ASSERT_TRUE(restore_note(*state_, id));
  save(id, "Plan v2", "B, then C");                // rev 7
  save(id, "Plan v2", "B, then C");                // rev 8

  // Revisions 2, 3 and 4 kept "A", 6 kept "AB" and 8 kept the text of 7, so three rows remain.
  EXPECT_EQ(history_revs(id), (std::vector<std::int64_t>{7, 5, 1}));
  // A revision without a row of its own gives the text of the nearest row below it: 4 falls back
  // to 1, and 6 to 5. A number past the end, such as 99, gives the latest text.
  const std::pair<std::int64_t, std::string_view> expected[] = {
      {1, "A"}, {2, "A"}, {4, "A"}, {5, "AB"}, {6, "AB"}, {7, "B, then C"}, {99, "B, then C"}};
  for (auto [rev, body] : expected) EXPECT_EQ(body_at(id, rev), body) << "rev " << rev;
  NoteFull note = load(id);
  EXPECT_EQ(note.rev, 8);
  EXPECT_EQ(note.title, "Plan v2");
  // Revision 4 set "work", and the saves after it passed no tags, which cleared them.
  EXPECT_EQ(note.tags, std::vector<std::string>{});
  // Nothing lies at or below revision 0, so there is no text to fall back to.
  EXPECT_EQ(load_note_at_rev(*state_, id, 0).error().message(), "note not found");
}

TEST_F(NotesTest, SaveRulesForIdsTagsAndTitles) {
  // An empty id counts as no id, so the note gets a generated one of 36 characters.
  const std::string empty_id = save(std::string(""), "", "");
  EXPECT_EQ(empty_id.size(), 36u);
  // The first save is logged even when its body is empty.
  EXPECT_EQ(history_revs(empty_id), std::vector<std::int64_t>{1});

  // An unknown id that is not empty is taken as it stands and starts a new note at revision 1.
  EXPECT_EQ(save(std::string("chosen id"), "   ", "x"), "chosen id");
  EXPECT_EQ(load("chosen id").title, "   ");
  EXPECT_EQ(load("chosen id").rev, 1);

  // Tags are trimmed and blank ones dropped, while order and duplicates stay: the second "a"
  // survives.
  const std::string tagged = save(std::nullopt, "T", "x", std::vector<std::string>{" a ", "", "b", "a"});
  EXPECT_EQ(load(tagged).tags, (std::vector<std::string>{"a", "b", "a"}));

  // The folder is checked by the database's foreign key, and its message reaches the caller with
  // the prefix "sqlite: ".
  auto orphan = save_note(*state_, {std::nullopt, "T", "x", std::string("no such folder"), std::nullopt});
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message(), "sqlite: FOREIGN KEY constraint failed");
}

TEST_F(NotesTest, MissingNotesAndListsByFolder) {
  EXPECT_EQ(load_note(*state_, "nope").error().message(), "note not found");
  EXPECT_EQ(set_note_pinned(*state_, "nope", true).error().message(), "note not found");
  EXPECT_EQ(restore_note(*state_, "nope").error().message(), "note not found");
  // Deleting or purging an unknown id succeeds, since the note is absent either way. Pinning and
  // restoring need a note and report that it is missing.
  EXPECT_TRUE(delete_note(*state_, "nope"));
  EXPECT_TRUE(purge_note(*state_, "nope"));
  const std::string live = save(std::nullopt, "live", "x");
  // Restore looks among trashed notes, so a live note counts as not found.
  EXPECT_EQ(restore_note(*state_, live).error().message(), "note not found");
  // An empty folder id is not the same as no folder filter: the note just saved sits in no folder
  // and is not listed.
  EXPECT_TRUE(list_notes(*state_, std::string(""))->empty());
}

TEST_F(NotesTest, ACorruptedSnapshotIsAnErrorAndNothingIsOverwritten) {
  const std::string id = save(std::nullopt, "Fragile", "precious");
  // Reads the stored bytes directly, because load_note would give the decrypted body.
  auto before = state_->with_session([&](vault::VaultSession* s) {
    return *sql_of(s->db).query_one("SELECT doc_snapshot FROM notes WHERE id = ?1",
                            [](store::Row& r) { return r.blob(0); }, id);
  });
  ASSERT_TRUE(before);
  Bytes damaged = *before;
  // One changed byte is enough to make the authenticated decryption fail.
  damaged[damaged.size() / 2] ^= 0xff;
  ASSERT_TRUE(state_->with_session([&](vault::VaultSession* s) {
    return sql_of(s->db).execute("UPDATE notes SET doc_snapshot = ?2 WHERE id = ?1", id, damaged);
  }));
  EXPECT_EQ(load_note(*state_, id).error().message(), "aead error");
  // The save has to fail as well. If it went on without the old snapshot, it would replace content
  // that could no longer be read.
  auto saved = save_note(*state_, {id, "Fragile", "overwrite attempt", std::nullopt, std::nullopt});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "aead error");
  auto after = state_->with_session([&](vault::VaultSession* s) {
    return *sql_of(s->db).query_one("SELECT doc_snapshot FROM notes WHERE id = ?1",
                            [](store::Row& r) { return r.blob(0); }, id);
  });
  // Comparing with the damaged bytes shows that the refused save did not write the row.
  EXPECT_EQ(*after, damaged);
  // Restoring a note whose snapshot does not open still restores it, without an index entry.
  ASSERT_TRUE(delete_note(*state_, id));
  EXPECT_TRUE(restore_note(*state_, id));
}

// The lock is checked before the note is looked up: "x" does not exist, yet the answer is not
// "note not found".
TEST(NotesLocked, EveryCommandSaysVaultLocked) {
  AppState state;
  const std::string locked = "vault locked";
  EXPECT_EQ(save_note(state, {std::nullopt, "t", "b", std::nullopt, std::nullopt}).error().message(), locked);
  EXPECT_EQ(load_note(state, "x").error().message(), locked);
  EXPECT_EQ(list_notes(state, std::nullopt).error().message(), locked);
  EXPECT_EQ(set_note_pinned(state, "x", true).error().message(), locked);
  EXPECT_EQ(delete_note(state, "x").error().message(), locked);
  EXPECT_EQ(restore_note(state, "x").error().message(), locked);
  EXPECT_EQ(purge_note(state, "x").error().message(), locked);
  EXPECT_EQ(list_trashed_notes(state).error().message(), locked);
  EXPECT_EQ(list_note_history(state, "x").error().message(), locked);
  EXPECT_EQ(load_note_at_rev(state, "x", 1).error().message(), locked);
  EXPECT_EQ(get_or_create_daily_note(state).error().message(), locked);
}

// The input is in milliseconds since the epoch. A time before it is held at the first day, so
// -5,000 does not give 1969-12-31. The two 2026 values are the first and last millisecond of one
// day, 86,399,999 apart. A year past 9999 simply takes a fifth digit.
TEST(DailyNoteTitle, FollowsTheUtcCalendar) {
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "1970-01-01"},
      {-5'000, "1970-01-01"},
      {1'772'841'600'000, "2026-03-07"},
      {1'772'927'999'999, "2026-03-07"},
      {951'782'400'000, "2000-02-29"},
      {253'402'300'800'000, "10000-01-01"},
  };
  for (auto [ms, title] : cases) EXPECT_EQ(daily_note_title(ms), title) << ms;
}

TEST_F(NotesTest, DailyNoteIsFoundAgainAndLivesInARootDailyFolder) {
  // Plants two near misses, a root folder with a lower-case name and a "Daily" folder inside
  // another one. Neither may be taken for the daily folder.
  ASSERT_TRUE(state_->with_session([](vault::VaultSession* s) {
    return sql_of(s->db).execute("INSERT INTO folders (id, name, parent_id, created_at, updated_at) VALUES "
                         "('lower', 'daily', NULL, 1, 1), ('parent', 'P', NULL, 1, 1), "
                         "('nested', 'Daily', 'parent', 1, 1)");
  }));
  auto first = get_or_create_daily_note(*state_);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->title, daily_note_title(env_->now_ms()));
  EXPECT_EQ(first->body, "");
  EXPECT_EQ(first->rev, 1);
  ASSERT_TRUE(first->folder_id);
  EXPECT_NE(*first->folder_id, "lower");
  EXPECT_NE(*first->folder_id, "nested");
  EXPECT_EQ(history_revs(first->id), std::vector<std::int64_t>{1});

  // A trashed daily note still counts as the note of its day, so the second call returns the same
  // id instead of making another.
  ASSERT_TRUE(delete_note(*state_, first->id));
  auto second = get_or_create_daily_note(*state_);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->folder_id, first->folder_id);
}

}  // namespace
}  // namespace quorvel::notes
