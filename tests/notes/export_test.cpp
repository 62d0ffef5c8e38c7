/*
 * Checks the Markdown export of a single note at two levels: the formatter alone, by its exact
 * output, and the full path from a stored note to the bytes of a file in the fixture's directory.
 * The failure test covers an unknown id, a missing target folder and a locked vault.
 */
#include "notes/export.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "notes/notes.hpp"
#include "support/files.hpp"
#include "support/ok.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::notes {
namespace {

class ExportNoteTest : public test::VaultFixture {
 protected:
  // Saves a note without a folder and returns its id. Leaving out the tags passes an empty list,
  // not an absent value.
  static std::string save(std::string title, std::string body, std::vector<std::string> tags = {}) {
    return test::ok(save_note(*state_, {std::nullopt, std::move(title), std::move(body), std::nullopt, std::move(tags)}));
  }
};

TEST(SingleNoteFile, FrontMatterWithoutIdOrFolder) {
  struct Case {
    std::string title, tags;
    std::int64_t rev;
    std::string body, expected;
  };
  // Without tags the tags line is left out. A newline in the title becomes a space so that it
  // cannot end the line early, while a carriage return is kept. The body follows one blank line
  // unchanged, even when it starts with "---" itself.
  const Case cases[] = {
      {"Plan", "", 1, "body", "---\ntitle: Plan\nrev: 1\n---\n\nbody"},
      {"Plan", "work,q3", 12, "a\nb\n", "---\ntitle: Plan\ntags: [work,q3]\nrev: 12\n---\n\na\nb\n"},
      {"two\nlines\r", "", 2, "", "---\ntitle: two lines\r\nrev: 2\n---\n\n"},
      {"", "", 3, "---\nnot front matter\n", "---\ntitle: \nrev: 3\n---\n\n---\nnot front matter\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(single_note_file(c.title, c.tags, c.rev, c.body), c.expected) << c.title;
}

TEST_F(ExportNoteTest, WritesTheStoredNoteOverWhatIsThere) {
  const std::string id = save("Trip: Oslo / Bergen?", "# Day 1\n\nTrain 🚆", {"travel", "2026"});
  // The caller picks the file name; the slash and question mark in the title play no part in the
  // path.
  const auto target = *dir_ / "chosen name.md";
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the export runs.
  std::ofstream(target) << "an older, longer file that must not leave a tail behind";
  ASSERT_TRUE(export_note_markdown(*state_, id, target.string()));
  // The title is written without quotes, its colon included, and the emoji arrives as the same
  // UTF-8 bytes.
  EXPECT_EQ(test::read_file(target), "---\ntitle: Trip: Oslo / Bergen?\ntags: [travel,2026]\nrev: 1\n---\n\n# Day 1\n\nTrain 🚆");
}

TEST_F(ExportNoteTest, ExportsATrashedNote) {
  const std::string id = save("Gone", "still here");
  // Trashing keeps the stored note and its revision, hence rev 1 in the file.
  ASSERT_TRUE(delete_note(*state_, id));
  const auto target = *dir_ / "gone.md";
  ASSERT_TRUE(export_note_markdown(*state_, id, target.string()));
  EXPECT_EQ(test::read_file(target), "---\ntitle: Gone\nrev: 1\n---\n\nstill here");
}

TEST_F(ExportNoteTest, Failures) {
  const std::string id = save("Any", "text");
  auto missing = export_note_markdown(*state_, "no-such-note", (*dir_ / "x.md").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "note not found");

  // No folder is made for the file.
  auto nowhere = export_note_markdown(*state_, id, (*dir_ / "absent" / "x.md").string());
  ASSERT_FALSE(nowhere);
  // The message joins the system's error text and the full target path.
  EXPECT_EQ(nowhere.error().message(), "io: No such file or directory: " + (*dir_ / "absent" / "x.md").string());
  EXPECT_FALSE(std::filesystem::exists(*dir_ / "absent"));

  vault::AppState locked;
  // The id is valid in the fixture's vault, but this separate state has no session to look it up
  // in.
  auto refused = export_note_markdown(locked, id, (*dir_ / "x.md").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "vault locked");
}

}  // namespace
}  // namespace quorvel::notes
