/*
 * Tests the step that stores one revision of a note: the note row, the logged change and the
 * search index. The caller first reads the previous revision and passes it in with the new
 * content; from it the writer takes the next number and decides whether the body changed. The
 * tests then read back through the ordinary commands, both after good writes and after writes that
 * a trigger refuses.
 */
#include "notes/revision_writer.hpp"

#include <gtest/gtest.h>

#include "notes/history.hpp"
#include "notes/note_store.hpp"
#include "notes/notes.hpp"
#include "notes/search.hpp"
#include "support/ok.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::notes {
namespace {

class RevisionWriter : public test::VaultFixture {
 protected:
  static CmdResult<std::int64_t> write(NoteRevision revision) {
    return state_->with_session([&](vault::VaultSession* s) { return write_revision(*s, revision); });
  }
  // Empty when the note does not exist yet, which makes the next write revision 1.
  static std::optional<PreviousRevision> previous(const std::string& id) {
    return state_->with_session(
        [&](vault::VaultSession* s) { return test::ok(read_previous_revision(*s, id)); });
  }
  static std::size_t logged_changes(const std::string& id) {
    return test::ok(list_note_history(*state_, id)).size();
  }
};

TEST_F(RevisionWriter, NumbersRevisionsAndLogsOnlyChangedBodies) {
  EXPECT_EQ(previous("n"), std::nullopt);
  EXPECT_EQ(write({"n", "T", "one", std::nullopt, "a,b", 10, std::nullopt}), 1);
  // The body is still "one", so revision 2 updates the note but logs no change. That leaves two
  // logged changes, 1 and 3, and replaying revision 2 gives the text of 1.
  EXPECT_EQ(write({"n", "T", "one", std::nullopt, "a,b", 20, previous("n")}), 2);
  EXPECT_EQ(write({"n", "T", "two", std::nullopt, "", 30, previous("n")}), 3);

  auto note = test::ok(load_note(*state_, "n"));
  EXPECT_EQ(note.body, "two");
  EXPECT_EQ(note.rev, 3);
  EXPECT_EQ(note.tags, std::vector<std::string>{});
  EXPECT_EQ(logged_changes("n"), 2u);
  EXPECT_EQ(test::ok(load_note_at_rev(*state_, "n", 2)), "one");
  EXPECT_EQ(previous("n")->rev, 3);
}

// Whichever of its writes is refused, a revision leaves the note as it was.
TEST_F(RevisionWriter, ARefusedWriteLeavesTheNoteAsItWas) {
  const struct {
    const char* refused;
    const char* trigger;
  } cases[] = {
      {"the note row", "BEFORE UPDATE ON notes"},
      {"the logged change", "BEFORE INSERT ON note_updates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    const std::string id = *save_note(*state_, {std::nullopt, "Kept", "before", std::nullopt, std::nullopt});
    // The trigger makes one chosen statement fail inside the write. Being temporary, it belongs to
    // this connection and is not stored in the vault file.
    sql(std::string("CREATE TEMP TRIGGER refuse ") + c.trigger +
        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto written = write({id, "Changed", "after", std::nullopt, "", 99, previous(id)});
    // Dropped before the assertions, since a trigger left behind would also refuse the writes of
    // the next case.
    sql("DROP TRIGGER temp.refuse");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "sqlite: refused");

    auto note = test::ok(load_note(*state_, id));
    EXPECT_EQ(note.title, "Kept");
    EXPECT_EQ(note.body, "before");
    EXPECT_EQ(note.rev, 1);
    EXPECT_EQ(logged_changes(id), 1u);
    // The index has to be undone with the rest, or a search would find text that the note does not
    // hold.
    auto hits = test::ok(search_notes(*state_, "after"));
    EXPECT_TRUE(hits.empty()) << "the index took the refused body";
  }
}

}  // namespace
}  // namespace quorvel::notes
