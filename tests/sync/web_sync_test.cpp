/*
 * Checks what push and pull do to notes, folders and proofs when two vaults share one web copy.
 * Most cases follow one path: A saves and pushes, B makes its own edit, then B pulls or pushes,
 * and the summary counters are compared with the stored note. WebSync starts from empty vaults,
 * while WebSyncBothSides starts with one note already in step on both sides. Tests of timing pass
 * a callback to hold_next_pull, which acts while the request waits and must call release to let it
 * go on.
 */
#include <gtest/gtest.h>

#include "notes/folders.hpp"
#include "store/proofs.hpp"
#include "support/hex.hpp"
#include "sync/web/session.hpp"
#include "support/damaged_note.hpp"
#include "web_sync_fixture.hpp"

namespace quorvel::test {
namespace {

using WebSync = WebSyncFixture;

// Five separate lines, so a test can pick its outcome: edits to lines one and five merge, while
// two different edits to line two collide.
const std::string kBase = "one\ntwo\nthree\nfour\nfive\n";

TEST_F(WebSync, PushThenPullCarriesNotesAndFoldersSealed) {
  auto parent = notes::create_folder(*a_, "Secret parent folder", std::nullopt);
  ASSERT_TRUE(parent);
  // The child needs the parent's id, so the parent is made first. Both folders must travel
  // although the note sits only in the child, hence the count of 2 below.
  auto child = notes::create_folder(*a_, "Hidden child folder", *parent);
  ASSERT_TRUE(child);
  const std::string id = save(*a_, std::nullopt, "Plan of the heist", "meet at the old mill at dawn", *child);

  auto pushed = push(*a_);
  ASSERT_TRUE(pushed) << pushed.error().message();
  EXPECT_EQ(pushed->pushed_notes, 1);
  EXPECT_EQ(pushed->pushed_folders, 2);

  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  EXPECT_EQ(pulled->imported_notes, 1);
  EXPECT_EQ(pulled->imported_folders, 2);
  EXPECT_EQ(pulled->wallet_address, pushed->wallet_address);
  const auto note = load(*b_, id);
  EXPECT_EQ(note.title, "Plan of the heist");
  EXPECT_EQ(note.body, "meet at the old mill at dawn");
  EXPECT_EQ(note.folder_id, *child);
  auto folders = notes::list_folders(*b_);
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->size(), 2u);

  for (const auto& body : standin_.bodies()) {
    for (const char* secret : {"heist", "old mill", "Secret parent", "Hidden child"}) {
      EXPECT_EQ(body.find(secret), std::string::npos) << secret << " reached the service unsealed";
    }
  }

  // A second pull of the same copy writes nothing.
  auto again = pull(*b_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->skipped_unchanged, 1);
  EXPECT_EQ(again->imported_notes, 0);
  // The revision is the sign that the row was not rewritten: a second write of the same content
  // would have raised it above 1.
  EXPECT_EQ(load(*b_, id).rev, 1);
  // A push of a vault in step sends no note.
  auto quiet = push(*b_);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->pushed_notes, 0);
  EXPECT_EQ(quiet->skipped_unchanged, 1);
}

// One note that can't be opened fails the whole push, even though "Fine" is readable. The message
// has to carry both title and id, so the user can find the note.
TEST_F(WebSync, ADamagedNoteIsNamedInThePushFailure) {
  save(*a_, std::nullopt, "Fine", "reads");
  const std::string damaged = save(*a_, std::nullopt, "Damaged", "no longer opens");
  damage_sealed_note(*a_, damaged);
  auto pushed = push(*a_);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().message(), "note \"Damaged\" (" + damaged + "): aead error");
}

// The id travels with the note, so id_ names the same note in both vaults.
class WebSyncBothSides : public WebSyncFixture {
 protected:
  // The note exists on both desktops, in step with the web copy.
  void SetUp() override {
    // The base SetUp has to run first, since it opens the vaults and starts the service that the
    // next lines use. After the push both sides pull, so each has taken in the same web copy
    // before a test changes anything.
    WebSyncFixture::SetUp();
    id_ = save(*a_, std::nullopt, "Shared", kBase);
    ASSERT_TRUE(push(*a_));
    ASSERT_TRUE(pull(*a_));
    ASSERT_TRUE(pull(*b_));
  }
  std::string id_;
};

// A rename, retag or move saved and not yet pushed survives pulls while the web copy stays as the
// last pull found it; once the web copy changed too, the web copy wins.
TEST_F(WebSyncBothSides, ALocalRenameRetagOrMoveSurvivesAPullOfAnUnchangedWebCopy) {
  auto folder = notes::create_folder(*b_, "Moved", std::nullopt);
  ASSERT_TRUE(folder) << folder.error().message();
  // Calls save_note directly because the fixture's save can't pass tags. The body stays kBase, so
  // only title, folder and tags differ from the web copy.
  auto saved = notes::save_note(*b_, notes::SaveNoteArgs{id_, "Renamed", kBase, *folder, std::vector<std::string>{"kept"}});
  ASSERT_TRUE(saved) << saved.error().message();
  // The second round matters: a pull that kept the local change once but recorded it as already
  // settled would lose it on the next pull.
  for (int cycle = 0; cycle < 2; ++cycle) {
    auto pulled = pull(*b_);
    ASSERT_TRUE(pulled) << pulled.error().message();
    const auto note = load(*b_, id_);
    EXPECT_EQ(note.title, "Renamed");
    EXPECT_EQ(note.folder_id, *folder);
    EXPECT_EQ(note.tags, std::vector<std::string>{"kept"});
    EXPECT_EQ(note.body, kBase);
  }
  ASSERT_TRUE(push(*b_));
  ASSERT_TRUE(pull(*a_));
  EXPECT_EQ(load(*a_, id_).title, "Renamed");

  // Both sides rename from the same starting point and the bodies are equal, so there is no text
  // to merge. A pushed first, so B's pull finds a changed web copy and B's title gives way.
  save(*a_, id_, "From A", kBase);
  ASSERT_TRUE(push(*a_));
  save(*b_, id_, "From B", kBase);
  ASSERT_TRUE(pull(*b_));
  EXPECT_EQ(load(*b_, id_).title, "From A");
}

TEST_F(WebSyncBothSides, EditsOnDifferentLinesMerge) {
  save(*a_, id_, "Shared", "ONE\ntwo\nthree\nfour\nfive\n");
  ASSERT_TRUE(push(*a_));
  save(*b_, id_, "Shared", "one\ntwo\nthree\nfour\nFIVE\n");
  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  // A changed line one and B line five, with three untouched lines between them, so both edits fit
  // into one text and no markers are needed.
  EXPECT_EQ(pulled->auto_merged, 1);
  EXPECT_EQ(pulled->conflicts, 0);
  EXPECT_EQ(load(*b_, id_).body, "ONE\ntwo\nthree\nfour\nFIVE\n");
  // B's merged copy goes back up and A takes it.
  auto pushed = push(*b_);
  ASSERT_TRUE(pushed);
  // The merged text differs from the web copy, so it counts as a local change and has to be sent.
  EXPECT_EQ(pushed->pushed_notes, 1);
  ASSERT_TRUE(pull(*a_));
  EXPECT_EQ(load(*a_, id_).body, "ONE\ntwo\nthree\nfour\nFIVE\n");
}

// The merged body and the baseline the next merge starts from land together or not at all: a
// pull stopped at the baseline's write leaves the note as it was, and the next pull merges again.
TEST_F(WebSyncBothSides, AMergeStoppedBeforeItsBaselineLandsKeepsBothEdits) {
  save(*a_, id_, "Shared", "ONE\ntwo\nthree\nfour\nfive\n");
  ASSERT_TRUE(push(*a_));
  save(*b_, id_, "Shared", "one\ntwo\nthree\nfour\nFIVE\n");
  const auto rev = count(*b_, "SELECT rev FROM notes");
  // Makes the pull fail exactly where it writes the baseline. In SQLite, RAISE(ABORT) undoes only
  // the statement that fired the trigger and leaves an open transaction as it is, so a body
  // written earlier is taken back only if the pull rolls back itself. A temp trigger belongs to
  // this connection and never enters the vault file.
  sql(*b_, "CREATE TEMP TRIGGER refuse BEFORE UPDATE OF web_meta ON notes BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ASSERT_FALSE(pull(*b_));
  sql(*b_, "DROP TRIGGER temp.refuse");
  EXPECT_EQ(count(*b_, "SELECT rev FROM notes"), rev);
  EXPECT_EQ(load(*b_, id_).body, "one\ntwo\nthree\nfour\nFIVE\n");

  // This works only because the old baseline is still in place: measured against kBase, B's line
  // five is still an edit. Had the new baseline landed alone, FIVE could have been taken for old
  // text.
  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  EXPECT_EQ(pulled->auto_merged, 1);
  EXPECT_EQ(load(*b_, id_).body, "ONE\ntwo\nthree\nfour\nFIVE\n");
}

TEST_F(WebSyncBothSides, EditsOnTheSameLineLeaveLabelledConflictMarkers) {
  save(*a_, id_, "Shared", "one\nA-two\nthree\nfour\nfive\n");
  ASSERT_TRUE(push(*a_));
  save(*b_, id_, "Shared", "one\nB-two\nthree\nfour\nfive\n");
  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  EXPECT_EQ(pulled->conflicts, 1);
  EXPECT_EQ(pulled->conflict_titles, std::vector<std::string>{"Shared"});
  const std::string body = load(*b_, id_).body;
  // The side that pulls comes first: B-two under the desktop label, then the divider, then A-two
  // from the web.
  EXPECT_NE(body.find("<<<<<<< desktop (your edits)\nB-two"), std::string::npos) << body;
  EXPECT_NE(body.find("=======\nA-two"), std::string::npos) << body;
  EXPECT_NE(body.find(">>>>>>> web (remote edits)"), std::string::npos) << body;
  EXPECT_NE(body.find("A-two"), std::string::npos);
}

TEST_F(WebSyncBothSides, PushWithConflictsKeepsTheNoteBackAndMarksItLocally) {
  save(*a_, id_, "Shared", "one\nA-two\nthree\nfour\nfive\n");
  ASSERT_TRUE(push(*a_));
  save(*b_, id_, "Shared", "one\nB-two\nthree\nfour\nfive\n");
  // Taken before the push, because writing the markers into the note is itself a save and raises
  // the revision by one, although nothing is sent.
  const auto rev = load(*b_, id_).rev;
  auto pushed = push(*b_);
  ASSERT_TRUE(pushed) << pushed.error().message();
  EXPECT_EQ(pushed->conflicts, 1);
  EXPECT_EQ(pushed->pushed_notes, 0);
  const auto note = load(*b_, id_);
  EXPECT_EQ(note.rev, rev + 1);
  EXPECT_NE(note.body.find("<<<<<<< desktop (your edits)"), std::string::npos);
}

// Being in the trash is local to A. A note there can still be edited and pushed, and B receives
// the new text while its own row keeps an empty deleted_at.
TEST_F(WebSyncBothSides, ATrashedNoteStaysLiveOnTheOtherDesktop) {
  ASSERT_TRUE(notes::delete_note(*a_, id_));
  save(*a_, id_, "Shared", "edited in the trash\n");
  ASSERT_TRUE(push(*a_));
  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled);
  EXPECT_EQ(count(*b_, "SELECT COUNT(*) FROM notes WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(load(*b_, id_).body, "edited in the trash\n");
}

TEST_F(WebSyncBothSides, ProofTransactionComesBackWithThePull) {
  a_->with_session([&](vault::VaultSession* s) {
    // The proof is stored without a transaction. The byte strings are plain filler of 32, 32 and
    // 64 bytes; this test doesn't look at their content.
    ASSERT_TRUE(store::save_proof(s->db, id_, Bytes(32, 1), Bytes(32, 2), Bytes(64, 3), 1000));
  });
  std::string seed_hex;
  a_->with_session([&](vault::VaultSession* s) {
    auto seed = sync::open_identity_seed(*s);
    ASSERT_TRUE(seed);
    seed_hex = to_hex(ByteView(seed->data(), seed->size()));
  });
  // The transaction is added on the web side only, so finding it in A's proof afterwards shows
  // that the pull brought it.
  ASSERT_TRUE(standin_.finalise_proof(seed_hex, id_, "5txSignatureOnChain"));
  ASSERT_TRUE(pull(*a_));
  a_->with_session([&](vault::VaultSession* s) {
    auto proof = store::load_proof(s->db, id_);
    ASSERT_TRUE(proof && *proof);
    EXPECT_EQ((*proof)->onchain_tx, "5txSignatureOnChain");
  });
}

// Mends: each case fails on the behaviour that the fix replaced.

TEST_F(WebSyncBothSides, AnUnreadableLocalRowIsNeverWrittenOver) {
  save(*a_, id_, "Shared", "remote change\n");
  ASSERT_TRUE(push(*a_));
  // Puts a blob where the title's text belongs, so reading the row fails. The pull has a newer web
  // copy to write, and must stop with a Db error instead of treating the row as missing and
  // replacing it.
  sql(*b_, "UPDATE notes SET title = x'00ff' WHERE id = ?1", id_);
  const auto updates = count(*b_, "SELECT COUNT(*) FROM note_updates");
  auto pulled = pull(*b_);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().code, CmdCode::Db);
  EXPECT_EQ(count(*b_, "SELECT rev FROM notes"), 1);
  // Counting note_updates as well catches a pull that leaves the note row alone but still adds an
  // entry to its update log.
  EXPECT_EQ(count(*b_, "SELECT COUNT(*) FROM note_updates"), updates);
}

// A read that fails is no absent row: taken for a missing baseline, the remote text would win
// over the local edit; taken for a vault without folders, the pulled note would lose its folder.
TEST_F(WebSync, AFailedReadEndsThePullAndLeavesTheLocalNoteAsItWas) {
  const struct {
    const char* unreadable;
    const char* fault;
  } cases[] = {
      {"the note's web bookkeeping", "UPDATE notes SET web_meta = x'00ff'"},
      {"the folder listing", "INSERT INTO folders(id, name, created_at, updated_at) VALUES(x'00ff', 'odd', 0, 0)"},
  };
  // Numbers the vault files, so each case gets a fresh pair and the damage from one round can't
  // reach the next.
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unreadable);
    ++round;
    auto a = make_vault("fault-a" + std::to_string(round));
    auto b = make_vault("fault-b" + std::to_string(round));
    auto folder = notes::create_folder(*a, "Kept", std::nullopt);
    ASSERT_TRUE(folder) << folder.error().message();
    const std::string id = save(*a, std::nullopt, "Shared", kBase, *folder);
    ASSERT_TRUE(push(*a));
    ASSERT_TRUE(pull(*b));
    save(*a, id, "Shared", "ONE\ntwo\nthree\nfour\nfive\n");
    ASSERT_TRUE(push(*a));
    const std::string local = "one\ntwo\nthree\nfour\nFIVE\n";
    save(*b, id, "Shared", local, *folder);
    // The fault goes in last, after B's edit, so the set-up runs on sound data and only the pull
    // meets it. Neither fault touches the title or body, which is why load can still read the note
    // below.
    sql(*b, c.fault);

    auto pulled = pull(*b);
    ASSERT_FALSE(pulled);
    EXPECT_EQ(pulled.error().code, CmdCode::Db);
    const auto note = load(*b, id);
    EXPECT_EQ(note.body, local);
    EXPECT_EQ(note.folder_id, *folder);
  }
}

TEST_F(WebSyncBothSides, AVaultOpenedDuringThePullIsNotWrittenInto) {
  save(*a_, id_, "Shared", "remote change\n");
  ASSERT_TRUE(push(*a_));
  TempDir other_dir;
  // The callback runs while B's pull waits for its answer and swaps the session inside the same
  // AppState. When the answer arrives, the pull has to notice that the open vault is not the one
  // it started with.
  standin_.hold_next_pull([&] {
    b_->install(open_session(other_dir / "other.sqlite", "test passphrase", "vault-other"));
    standin_.release();
  });
  auto pulled = pull(*b_);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().message(), "web sync: vault changed during sync");
  // b_ now stands for the newly opened vault, so these counts show that nothing from the first
  // vault's pull was written into it.
  EXPECT_EQ(count(*b_, "SELECT COUNT(*) FROM notes"), 0);
  EXPECT_EQ(count(*b_, "SELECT COUNT(*) FROM folders"), 0);
}

TEST_F(WebSyncBothSides, AVaultOpenedDuringThePushGetsNoConflictMarkers) {
  save(*a_, id_, "Shared", "one\nA-two\nthree\nfour\nfive\n");
  ASSERT_TRUE(push(*a_));
  save(*b_, id_, "Shared", "one\nB-two\nthree\nfour\nfive\n");
  TempDir other_dir;
  std::string other_id;
  // A push fetches the web copy too, so the same hook can stop it midway. The save reuses id_ in
  // the other vault, so markers written by note id alone could land in the wrong text.
  standin_.hold_next_pull([&] {
    b_->install(open_session(other_dir / "other.sqlite", "test passphrase", "vault-other"));
    other_id = save(*b_, id_, "Shared", "the other vault's own text\n");
    standin_.release();
  });
  auto pushed = push(*b_);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().message(), "web sync: vault changed during sync");
  EXPECT_EQ(load(*b_, other_id).body, "the other vault's own text\n");
}

TEST_F(WebSyncBothSides, ANoteEditedDuringThePushWaitKeepsTheNewerText) {
  save(*a_, id_, "Shared", "one\nA-two\nthree\nfour\nfive\n");
  ASSERT_TRUE(push(*a_));
  save(*b_, id_, "Shared", "one\nB-two\nthree\nfour\nfive\n");
  // The conflict is worked out from B-two, but the stored text changes before the answer comes.
  // The push still reports the conflict, yet must not write markers made from the older text over
  // the newer one.
  standin_.hold_next_pull([&] {
    save(*b_, id_, "Shared", "one\nB-two typed while waiting\nthree\nfour\nfive\n");
    standin_.release();
  });
  auto pushed = push(*b_);
  ASSERT_TRUE(pushed) << pushed.error().message();
  EXPECT_EQ(pushed->conflicts, 1);
  EXPECT_EQ(pushed->conflict_titles, std::vector<std::string>{"Shared"});
  EXPECT_EQ(load(*b_, id_).body, "one\nB-two typed while waiting\nthree\nfour\nfive\n");
}

// The pull reads its local listing while the vault text is on its way; an edit made meanwhile
// must be seen, whichever way it reached the file.
enum class EditDuringWait { ThroughTheOpenVault, AfterLockingAndOpeningAgain, ThroughAnotherConnection };

// The base already brings in the test class, so only the parameter interface is added; the test
// body then runs once for each way of editing.
class WebSyncPullWait : public WebSyncBothSides, public ::testing::WithParamInterface<EditDuringWait> {};

TEST_P(WebSyncPullWait, AnEditMadeMeanwhileIsNotTakenForTheOldText) {
  // The same file that make_vault("b") opened, so the second and third ways reach B's own data and
  // not a copy.
  const auto b_path = dir_ / "b.sqlite";
  const std::string body = kBase + "typed while waiting\n";
  // The web copy changed too, so the pull writes the note: from a listing that missed the edit it
  // would take the web text whole.
  save(*a_, id_, "Shared", "ONE\ntwo\nthree\nfour\nfive\n");
  ASSERT_TRUE(push(*a_));
  standin_.hold_next_pull([&] {
    switch (GetParam()) {
      case EditDuringWait::ThroughTheOpenVault:
        save(*b_, id_, "Shared", body);
        break;
      case EditDuringWait::AfterLockingAndOpeningAgain:
        // Closing and installing again gives b_ a new session on the same file. The vault is still
        // the same one, so unlike a switch to another vault this must not end the pull with an
        // error.
        b_->close();
        b_->install(open_session(b_path, "test passphrase", "vault-b"));
        save(*b_, id_, "Shared", body);
        break;
      case EditDuringWait::ThroughAnotherConnection: {
        // A separate AppState on the same file while b_ stays open, so the edit doesn't pass
        // through b_'s session. It goes out of scope before release, so its session is gone when
        // the pull goes on.
        vault::AppState other;
        other.install(open_session(b_path, "test passphrase", "vault-b"));
        save(other, id_, "Shared", body);
        break;
      }
    }
    standin_.release();
  });
  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  EXPECT_EQ(pulled->skipped_unchanged, 0);
  EXPECT_EQ(pulled->auto_merged, 1);
  // The web copy turned line one into ONE, and the local edit added a line after five. Both show
  // up here only if the pull compared the web text with the edited note.
  EXPECT_EQ(load(*b_, id_).body, "ONE\ntwo\nthree\nfour\nfive\ntyped while waiting\n");
  // The edit still goes up with the next push.
  auto pushed = push(*b_);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->pushed_notes, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, WebSyncPullWait,
                         ::testing::Values(EditDuringWait::ThroughTheOpenVault,
                                           EditDuringWait::AfterLockingAndOpeningAgain,
                                           EditDuringWait::ThroughAnotherConnection),
                         [](const ::testing::TestParamInfo<EditDuringWait>& way) {
                           // GoogleTest needs a unique name for each parameter, made of letters,
                           // digits or underscores, so the enumerator names are used as they are.
                           switch (way.param) {
                             case EditDuringWait::ThroughTheOpenVault: return "ThroughTheOpenVault";
                             case EditDuringWait::AfterLockingAndOpeningAgain: return "AfterLockingAndOpeningAgain";
                             case EditDuringWait::ThroughAnotherConnection: return "ThroughAnotherConnection";
                           }
                           return "";
                         });

TEST_F(WebSyncBothSides, AnEditWithTheLocalClockBehindIsMergedNotOverwritten) {
  // The remote copy changes title only; B's body edit was stamped by a clock ten minutes slow.
  save(*b_, id_, "Shared", "one\ntwo\nthree\nfour\nfive\nsix from B\n");
  // Sets the edit time 600000 ms, ten minutes, before original_updated_at. Going by these two
  // times alone, the note would look untouched since the last sync, so the edit has to be found by
  // other means.
  sql(*b_, "UPDATE notes SET updated_at = original_updated_at - 600000 WHERE id = ?1", id_);
  auto pulled = pull(*b_);
  ASSERT_TRUE(pulled) << pulled.error().message();
  EXPECT_EQ(load(*b_, id_).body, "one\ntwo\nthree\nfour\nfive\nsix from B\n");
  // And the edit still goes up with the next push.
  auto pushed = push(*b_);
  ASSERT_TRUE(pushed);
  // The time is still behind at this point, so the push too has to recognise the edit without
  // relying on a later timestamp.
  EXPECT_EQ(pushed->pushed_notes, 1);
}

}  // namespace
}  // namespace quorvel::test
