/*
 * Runs attachment storage against an open test vault: each vault test saves an owner note, stores
 * Base64 payloads under its id, then reads, lists, deletes or edits the rows, with raw SQL where a
 * row has to be damaged. Errors are compared by exact text, so a change of wording in the Base64,
 * SQLite or cipher messages fails here. The last two tests need no fixture: one makes the
 * attachment calls on a state that has no session, the other feeds scripted captures to the
 * screenshot call.
 */
#include "notes/attachments.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "notes/notes.hpp"
#include "support/fake_env.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::notes {
namespace {

class AttachmentsTest : public test::VaultFixture {
 protected:
  // Gives back the id of a new note without folder or tags. Attachments need such a row because a
  // foreign key ties them to their note.
  static std::string note() {
    return *save_note(*state_, {std::nullopt, "with files", "body", std::nullopt, std::nullopt});
  }
};

TEST_F(AttachmentsTest, SaveLoadListDelete) {
  const std::string owner = note();
  auto empty = save_attachment(*state_, owner, "empty.txt", "text/plain", "");
  ASSERT_TRUE(empty) << empty.error().message();
  // Empty Base64 is a valid payload: it is stored with size 0 and loads as an empty string, not as
  // an error.
  EXPECT_EQ(empty->size, 0);
  EXPECT_EQ(load_attachment(*state_, empty->id)->data_b64, "");

  // Seven bytes, one of them NUL, encode to 12 characters. The size of 7 expected below is
  // therefore the decoded length, not the length of the text.
  const std::string png = base64_encode_standard(Bytes{0x89, 'P', 'N', 'G', 0, 1, 2});
  auto first = *save_attachment(*state_, owner, "shot.png", "image/png", png);
  auto second = *save_attachment(*state_, owner, "shot.png", "image/png", png);
  // The same name and content saved twice under one note makes two rows; nothing is merged or
  // overwritten.
  EXPECT_NE(first.id, second.id);
  auto loaded = *load_attachment(*state_, first.id);
  EXPECT_EQ(loaded.data_b64, png);
  EXPECT_EQ(loaded.size, 7);
  EXPECT_EQ(loaded.filename, "shot.png");
  auto listed = *list_attachments(*state_, owner);
  // The list also counts empty.txt, which was saved first, so index 1 is the first screenshot.
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].id, first.id);
  // Listing for an unknown note succeeds with no rows, whereas saving to one fails.
  EXPECT_TRUE(list_attachments(*state_, "nobody")->empty());

  ASSERT_TRUE(delete_attachment(*state_, first.id));
  EXPECT_EQ(load_attachment(*state_, first.id).error().message(), "note not found");
  // A repeated delete succeeds, so callers need not check whether the row is still there.
  EXPECT_TRUE(delete_attachment(*state_, first.id));
}

TEST_F(AttachmentsTest, RefusesBadBase64AndUnknownNotes) {
  const std::string owner = note();
  // Only padded standard Base64 passes. The numbers are byte codes: 45 is '-', from the URL
  // alphabet, and 10 is a newline. In "QR==" the R has value 17 (binary 010001); one byte uses
  // just its top two bits, and the four left over must be zero.
  const std::pair<std::string, std::string> cases[] = {
      {"QQ", "base64: Invalid padding"},
      {"-_-_", "base64: Invalid symbol 45, offset 0."},
      {"QR==", "base64: Invalid last symbol 82, offset 1."},
      {"QUJD\n", "base64: Invalid symbol 10, offset 4."},
  };
  for (const auto& [data, text] : cases) {
    EXPECT_EQ(save_attachment(*state_, owner, "f", "m", data).error().message(), text) << data;
  }
  // The payload is valid here, so the refusal comes from the database insert.
  EXPECT_EQ(save_attachment(*state_, "no such note", "f", "m", "QUJD").error().message(),
            "sqlite: FOREIGN KEY constraint failed");
}

// Decryption authenticates the note id and filename along with the data, so changing either column
// alone makes the blob fail to open.
TEST_F(AttachmentsTest, ABlobOpensOnlyUnderItsNoteAndName) {
  const std::string owner = note();
  const std::string other = note();
  auto saved = *save_attachment(*state_, owner, "a.txt", "text/plain", "QUJD");
  sql("UPDATE attachments SET filename = 'b.txt' WHERE id = ?1", saved.id);
  EXPECT_EQ(load_attachment(*state_, saved.id).error().message(), "aead error");
  // The old filename goes back first so that the note id is the only difference. The new owner is
  // a real note, as the foreign key demands.
  sql("UPDATE attachments SET filename = 'a.txt', note_id = ?2 WHERE id = ?1", saved.id, other);
  EXPECT_EQ(load_attachment(*state_, saved.id).error().message(), "aead error");
}

TEST_F(AttachmentsTest, PurgingANoteTakesItsAttachmentsAndTrashingDoesNot) {
  const std::string owner = note();
  auto saved = *save_attachment(*state_, owner, "a.txt", "text/plain", "QUJD");
  // This only moves the note to the trash; its attachments stay until the purge below.
  ASSERT_TRUE(delete_note(*state_, owner));
  EXPECT_TRUE(load_attachment(*state_, saved.id));
  ASSERT_TRUE(purge_note(*state_, owner));
  EXPECT_EQ(load_attachment(*state_, saved.id).error().message(), "note not found");
}

TEST_F(AttachmentsTest, AnUnreadableRowIsADatabaseErrorNotAMissingAttachment) {
  const std::string owner = note();
  auto saved = *save_attachment(*state_, owner, "a.txt", "text/plain", "QUJD");
  // SQLite keeps this value as TEXT even in a column meant for blobs, and the row reader refuses
  // it instead of converting.
  sql("UPDATE attachments SET ciphertext = 'text' WHERE id = ?1", saved.id);
  auto loaded = load_attachment(*state_, saved.id);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().code, CmdCode::Db);
  EXPECT_EQ(loaded.error().message(), "sqlite: column 4 holds TEXT, expected BLOB");
}

TEST_F(AttachmentsTest, FiftyMegabytesRoundTrip) {
  const std::string owner = note();
  // This is 52,428,800 bytes. The cast keeps i * 131 modulo 256 (i = 2 gives 262, stored as 6),
  // and as 131 is odd, all 256 values occur before the pattern repeats.
  Bytes big(50u << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 131);
  const std::string encoded = base64_encode_standard(big);
  auto saved = save_attachment(*state_, owner, "big.bin", "application/octet-stream", encoded);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size, static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(load_attachment(*state_, saved->id)->data_b64, encoded);
}

TEST(AttachmentsLocked, NeedAnOpenVault) {
  // A default state has no session. The ids do not exist either, yet the error is the lock, so
  // that check comes before any lookup.
  vault::AppState state;
  EXPECT_EQ(save_attachment(state, "n", "f", "m", "").error().message(), "vault locked");
  EXPECT_EQ(load_attachment(state, "a").error().message(), "vault locked");
  EXPECT_EQ(list_attachments(state, "n").error().message(), "vault locked");
  EXPECT_EQ(delete_attachment(state, "a").error().message(), "vault locked");
}

// What the page gets of a capture: the image in Base64, nothing when the user cancelled, the
// capture's own error text.
TEST(Screenshot, HandsOnTheCaptureOfTheEnv) {
  // The captures are played back in the order they are queued, one for each call below.
  test::FakeEnv env;
  env.script_capture(std::optional<std::string>("PNGDATA"));
  env.script_capture(std::optional<std::string>());
  env.script_capture(std::unexpected("screenshot failed (exit status 3): no display"));

  auto shot = capture_screenshot(env);
  ASSERT_TRUE(shot) << shot.error().message();
  EXPECT_EQ(*shot, base64_encode_standard(as_bytes("PNGDATA")));
  auto cancelled = capture_screenshot(env);
  ASSERT_TRUE(cancelled) << cancelled.error().message();
  // Cancelling is a success without a value, which lets the caller tell it from a failed capture.
  EXPECT_EQ(*cancelled, std::nullopt);
  auto failed = capture_screenshot(env);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "screenshot failed (exit status 3): no display");
}

}  // namespace
}  // namespace quorvel::notes
