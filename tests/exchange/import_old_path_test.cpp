// A note renamed or moved in the vault leaves the file of an earlier export behind, at a path the
// manifest no longer names. That file is older than the vault's text: taken whole, it would undo
// the vault's edits and its rename.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "common/time.hpp"
#include "exchange/folder_export.hpp"
#include "exchange/front_matter.hpp"
#include "import_fixture.hpp"
#include "notes/folders.hpp"
#include "support/files.hpp"

namespace quorvel::exchange {
namespace {

// A suite of its own, with a vault of its own.
class ImportOldPathTest : public ImportTest {
 protected:
  static void wait_past(std::int64_t ms) {
    while (now_ms() <= ms + 1) std::this_thread::yield();
  }
  // Adds a line to the body of a note file before `before` (at its end when empty), saved later
  // than anything the export wrote.
  static void add_line(const fs::path& file, const std::string& line, const std::string& before,
                       std::int64_t later_ms) {
    std::string text = test::read_file(file);
    text.insert(before.empty() ? text.size() : text.find(before), line + "\n");
    test::write_text(file, text);
    test::set_mtime_ms(file, now_ms() + later_ms);
  }
  static bool holds(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
  }
};

TEST_F(ImportOldPathTest, TheOldFileOfARenamedOrMovedNoteNeverUndoesTheVault) {
  struct Case {
    const char* name;
    bool move_to_folder;   // moved into a folder instead of renamed
    bool edit_old_file;
    bool edit_new_file;
    bool edit_vault_after;  // the vault changes again after the second export
  };
  const Case cases[] = {
      {"renamed, old file edited", false, true, false, false},
      {"moved, old file edited", true, true, false, false},
      {"renamed, both files edited", false, true, true, false},
      {"renamed, old file and vault edited", false, true, false, true},
      {"renamed, both files and vault edited", false, true, true, true},
      {"renamed, only the new file edited", false, false, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string title = "Plan " + std::to_string(n++);
    const std::string id = note(title, "alpha\nbeta\ngamma\n");
    ASSERT_TRUE(export_vault_to_dir(*state_, dir.path().string()));
    wait_past(now_ms());

    std::string new_title = title;
    std::optional<std::string> folder;
    if (c.move_to_folder) {
      folder = test::ok(notes::create_folder(*state_, "Moved " + title, std::nullopt));
    } else {
      new_title = title + " v2";
    }
    test::ok(notes::save_note(*state_, {id, new_title, "alpha\nbeta\ngamma\nvault line\n", folder, {}}));
    ASSERT_TRUE(export_vault_to_dir(*state_, dir.path().string()));
    const fs::path old_file = dir / (title + ".md");
    const fs::path new_file = c.move_to_folder ? dir / ("Moved " + title) / (title + ".md") : dir / (new_title + ".md");
    ASSERT_TRUE(fs::exists(old_file));
    ASSERT_TRUE(fs::exists(new_file));

    std::string vault_body = "alpha\nbeta\ngamma\nvault line\n";
    if (c.edit_vault_after) {
      wait_past(now_ms());
      vault_body += "vault line 2\n";
      test::ok(notes::save_note(*state_, {id, new_title, vault_body, folder, {}}));
    }
    if (c.edit_old_file) add_line(old_file, "old file line", "", 60'000);
    // Away from the vault's later line, so that the new file merges cleanly.
    if (c.edit_new_file) add_line(new_file, "new file line", "alpha", 120'000);

    const auto summary = import(dir.path());
    const auto after = load(id);
    EXPECT_EQ(after.title, new_title);
    EXPECT_EQ(after.folder_id, folder);
    // The vault keeps every edit of its own and the new file's.
    EXPECT_TRUE(holds(after.body, "vault line")) << after.body;
    if (c.edit_vault_after) {
      EXPECT_TRUE(holds(after.body, "vault line 2")) << after.body;
    }
    if (c.edit_new_file) {
      EXPECT_TRUE(holds(after.body, "new file line")) << after.body;
    }
    // The old file's edit stays, beside the vault's text between markers.
    const std::string old_text = test::read_file(old_file);
    if (c.edit_old_file) {
      EXPECT_TRUE(holds(old_text, "old file line")) << old_text;
      EXPECT_TRUE(holds(old_text, "vault line")) << old_text;
      EXPECT_NE(old_text.find("<<<<<<< vault (your edits)"), std::string::npos) << old_text;
      EXPECT_EQ(summary.conflicts, 1u);
      EXPECT_EQ(summary.conflict_files, std::vector<std::string>{old_file.string()});
      EXPECT_EQ(parse_note_file(old_text).title, title);  // its front matter is left as it was
    } else {
      EXPECT_EQ(summary.conflicts, 0u);
    }
    // A second import loses nothing either.
    import(dir.path());
    const auto again = load(id);
    EXPECT_EQ(again.title, new_title);
    EXPECT_TRUE(holds(again.body, "vault line")) << again.body;
    if (c.edit_new_file) {
      EXPECT_TRUE(holds(again.body, "new file line")) << again.body;
    }
    if (c.edit_old_file) {
      EXPECT_TRUE(holds(test::read_file(old_file), "old file line"));
    }
  }
}

// An old file whose text is the vault's has nothing to bring: nothing is written, and the note
// keeps its new name.
TEST_F(ImportOldPathTest, AnOldFileThatHoldsTheVaultsTextChangesNothing) {
  test::TempDir dir;
  const std::string id = note("Same", "one\ntwo\n");
  ASSERT_TRUE(export_vault_to_dir(*state_, dir.path().string()));
  test::ok(notes::save_note(*state_, {id, "Same v2", "one\ntwo\n", std::nullopt, {}}));
  ASSERT_TRUE(export_vault_to_dir(*state_, dir.path().string()));
  const fs::path old_file = dir / "Same.md";
  test::set_mtime_ms(old_file, now_ms() + 60'000);
  const std::string before = test::read_file(old_file);
  const std::int64_t rev = load(id).rev;

  const auto summary = import(dir.path());
  EXPECT_EQ(summary.conflicts, 0u);
  EXPECT_EQ(summary.imported_notes, 0u);
  EXPECT_EQ(load(id).title, "Same v2");
  EXPECT_EQ(load(id).rev, rev);
  EXPECT_EQ(test::read_file(old_file), before);
}

}  // namespace
}  // namespace quorvel::exchange
