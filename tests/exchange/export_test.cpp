/*
 * Exports a real vault into temporary folders and checks what lands on disk: note files with their
 * front matter, the manifest, the baseline copies and the error messages. The helpers save notes
 * and folders and hand back their ids, which the tests then use to find file names, manifest
 * entries and baselines. Tests of the fixture share one vault, so an export also writes the notes
 * that earlier tests left behind, while the target folder is new for each test.
 */
#include "exchange/folder_export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "support/damaged_note.hpp"
#include "support/files.hpp"
#include "support/ok.hpp"
#include "support/temp_dir.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::exchange {
namespace {

namespace fs = std::filesystem;

// Drops the part below a millisecond, as the manifest's whole numbers need: 1 s and 2999999 ns
// give 1002. A file that cannot be examined gives -1.
std::int64_t mtime_ms_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

class ExportTest : public test::VaultFixture {
 protected:
  // Saves without an id, so each call makes a new note, even under a title already used. `folder`
  // is the id that folder() returned, not a name.
  static std::string note(const std::string& title, const std::string& body, std::optional<std::string> folder = {},
                          std::vector<std::string> tags = {}) {
    return test::ok(notes::save_note(*state_, {std::nullopt, title, body, std::move(folder), std::move(tags)}));
  }
  static std::string folder(const std::string& name, std::optional<std::string> parent = {}) {
    return test::ok(notes::create_folder(*state_, name, std::move(parent)));
  }
  // Looks the note up in the full list, and gives -1 when no listed note has the id.
  static std::int64_t updated_at(const std::string& id) {
    for (const auto& n : test::ok(notes::list_notes(*state_, std::nullopt))) {
      if (n.id == id) return n.updated_at;
    }
    return -1;
  }
  test::TempDir out_;
};

TEST(EmptyExport, WritesAnEmptyManifestAndBaselineFolder) {
  test::TempDir dir;
  auto state = test::open_state(dir / "vault.sqlite");
  // Neither of the two levels exists yet, so the export has to create the whole path.
  const auto target = dir / "deep" / "out";
  auto summary = export_vault_to_dir(*state, target.string());
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->written_notes, 0u);
  EXPECT_EQ(summary->written_folders, 0u);
  EXPECT_EQ(summary->target_dir, target.string());
  EXPECT_EQ(test::read_file(target / ".quorvel-export-manifest.json"), "{}");
  EXPECT_TRUE(fs::is_directory(target / ".quorvel-baseline"));
  EXPECT_TRUE(fs::is_empty(target / ".quorvel-baseline"));

  // No vault was opened in this state. The export must report that as an error, although the
  // folder already holds a good export.
  vault::AppState locked;
  auto refused = export_vault_to_dir(locked, target.string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "vault locked");
}

TEST_F(ExportTest, FilesManifestAndBaselinesByteForByte) {
  // Each name here needs a change to become a path: the colon turns into a hyphen, the closing dot
  // of "Notes." goes, and "Plan / next?" becomes "Plan - next-".
  const std::string work = folder("Work: Q3");
  const std::string sub = folder("Notes.", work);
  const std::string plan = note("Plan / next?", "# Plan\r\n\r\nsteps", sub, {"work", "q3"});
  const std::string loose = note("  ", "");
  const std::string dots = note("...", "dots");

  auto summary = export_vault_to_dir(*state_, out_.path().string());
  ASSERT_TRUE(summary) << summary.error().message();
  // Exact counts need a vault that holds nothing from other tests, so this test stands first in
  // the suite.
  EXPECT_EQ(summary->written_notes, 3u);
  EXPECT_EQ(summary->written_folders, 2u);

  const auto plan_file = out_ / "Work- Q3" / "Notes" / "Plan - next-.md";
  // The title line keeps the title as typed, while the folder line carries the cleaned path that
  // is used on disk. The body's CRLF line ends pass through unchanged.
  EXPECT_EQ(test::read_file(plan_file), "---\nid: " + plan +
                                             "\ntitle: Plan / next?\ntags: [work,q3]\nfolder: Work- Q3/Notes\nrev: 1\n"
                                             "---\n\n# Plan\r\n\r\nsteps");
  const auto loose_file = out_ / ("note-" + loose.substr(0, 8) + ".md");
  // Two blanks follow the usual one after the colon, so the title survives even though the file
  // name cannot use it. Without tags or a folder, those lines are left out.
  EXPECT_EQ(test::read_file(loose_file), "---\nid: " + loose + "\ntitle:   \nrev: 1\n---\n\n");
  // Named like an empty title: ".md" would be a hidden file, which the import passes over.
  EXPECT_EQ(test::read_file(out_ / ("note-" + dots.substr(0, 8) + ".md")),
            "---\nid: " + dots + "\ntitle: ...\nrev: 1\n---\n\ndots");

  // A baseline is named by the note's id and holds the body alone, so it stays comparable with a
  // file's body whatever the title or folder.
  EXPECT_EQ(test::read_file(out_ / ".quorvel-baseline" / (plan + ".md")), "# Plan\r\n\r\nsteps");
  EXPECT_EQ(test::read_file(out_ / ".quorvel-baseline" / (loose + ".md")), "");

  const std::string manifest_text = test::read_file(out_ / ".quorvel-export-manifest.json");
  EXPECT_FALSE(manifest_text.ends_with("\n"));
  // The expected times are read from the finished file and from the vault, so an entry noted down
  // before the file got its final time would not match. Members stand in alphabetical order.
  const std::string plan_member = "  \"" + plan + "\": {\n    \"file_mtime_at_export\": " +
                                  std::to_string(mtime_ms_of(plan_file)) +
                                  ",\n    \"file_path\": \"Work- Q3/Notes/Plan - next-.md\",\n"
                                  "    \"vault_updated_at_at_export\": " + std::to_string(updated_at(plan)) + "\n  }";
  EXPECT_NE(manifest_text.find(plan_member), std::string::npos) << manifest_text;
  const auto manifest = nlohmann::json::parse(manifest_text);
  EXPECT_EQ(manifest.size(), 3u);
  // Exactly the layout of a two-space pretty printer.
  EXPECT_EQ(nlohmann::ordered_json::parse(manifest_text).dump(2), manifest_text);
  EXPECT_EQ(manifest[loose]["file_path"], "note-" + loose.substr(0, 8) + ".md");
  // No temporary file is left beside the notes.
  for (const auto& entry : fs::recursive_directory_iterator(out_.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".qvl-")) << entry.path();
  }
}

TEST_F(ExportTest, NotesOnTheSamePathBothSurvive) {
  const std::string f = folder("Same place");
  const std::string first = note("Twin", "first body", f);
  const std::string second = note("Twin", "second body", f);
  ASSERT_TRUE(export_vault_to_dir(*state_, out_.path().string()));
  // Whichever is listed first takes the plain name; the other gets its id's first characters.
  const auto manifest = nlohmann::json::parse(test::read_file(out_ / ".quorvel-export-manifest.json"));
  const std::string first_path = manifest[first]["file_path"], second_path = manifest[second]["file_path"];
  // A set accepts either listing order. The body checks below then tie each text to the path
  // recorded for its id, so swapped entries or an overwritten twin still fail.
  const std::set<std::string> paths{first_path, second_path};
  const bool first_plain = first_path == "Same place/Twin.md";
  const std::string& renamed_id = first_plain ? second : first;
  EXPECT_EQ(paths, (std::set<std::string>{"Same place/Twin.md", "Same place/Twin-" + renamed_id.substr(0, 8) + ".md"}));
  EXPECT_TRUE(test::read_file(out_ / first_path).ends_with("first body")) << first_path;
  EXPECT_TRUE(test::read_file(out_ / second_path).ends_with("second body")) << second_path;
}

// One damaged note among many: the failure says which one, so it can be found and set aside.
TEST_F(ExportTest, ADamagedNoteIsNamedInTheFailure) {
  const std::string fine = note("Fine", "reads");
  const std::string damaged = note("Damaged", "no longer opens");
  // Only the sealed content stops opening. The title can still be read, which is why the message
  // can name the note.
  test::damage_sealed_note(*state_, damaged);
  auto exported = export_vault_to_dir(*state_, out_.path().string());
  // This must not be an ASSERT: returning here would skip the clean-up below, and the damaged note
  // would make the later exports of this suite fail.
  EXPECT_FALSE(exported);
  if (!exported) {
    EXPECT_EQ(exported.error().message(), "note \"Damaged\" (" + damaged + "): aead error");
  }
  // The suite's other tests share the vault.
  for (const std::string& id : {fine, damaged}) {
    ASSERT_TRUE(notes::delete_note(*state_, id));
    ASSERT_TRUE(notes::purge_note(*state_, id));
  }
}

// Both would be called "Clash.md" in the top folder. The directory keeps the name, though no note
// lies in it, and the note gets the same id suffix as a twin would.
TEST_F(ExportTest, ANoteNamedLikeAFolderDirectoryGetsItsOwnName) {
  folder("Clash.md");
  const std::string id = note("Clash", "beside the folder");
  ASSERT_TRUE(export_vault_to_dir(*state_, out_.path().string()));
  EXPECT_TRUE(fs::is_directory(out_ / "Clash.md"));
  EXPECT_TRUE(test::read_file(out_ / ("Clash-" + id.substr(0, 8) + ".md")).ends_with("beside the folder"));
}

TEST_F(ExportTest, FifteenLevelsKeepTheLowestThirteen) {
  std::optional<std::string> parent;
  // Each pass hangs the new folder under the one before; the first has no parent and sits at the
  // top. The chain runs from D0 down to D14.
  for (int i = 0; i < 15; ++i) parent = folder("D" + std::to_string(i), parent);
  const std::string deep = note("Deep", "down", parent);
  ASSERT_TRUE(export_vault_to_dir(*state_, out_.path().string()));
  fs::path expected = out_.path();
  // Starting at 2 leaves out D0 and D1, so the path has the thirteen names D2 to D14, directly
  // under the target.
  for (int i = 2; i < 15; ++i) expected /= "D" + std::to_string(i);
  EXPECT_TRUE(test::read_file(expected / "Deep.md").ends_with("down")) << expected;
  (void)deep;
}

TEST_F(ExportTest, PlantedLinksAreNeverWrittenThrough) {
  test::TempDir outside;
  std::ofstream(outside / "victim.md") << "keep me";
  const std::string f = folder("Linked");
  note("victim", "overwrite attempt");
  note("inside", "x", f);

  // A link at a note's path is replaced, the file it points to stays.
  fs::create_symlink(outside / "victim.md", out_ / "victim.md");
  // Followed, this link would put the baseline copies straight into `outside`, where the count of
  // entries below would show them.
  fs::create_symlink(outside.path(), out_ / ".quorvel-baseline");
  // Joining an empty name ends the target in a slash. The message expected below still has a
  // single slash before the folder's name.
  auto summary = export_vault_to_dir(*state_, (out_ / "").string());
  EXPECT_EQ(test::read_file(outside / "victim.md"), "keep me");
  EXPECT_FALSE(fs::is_symlink(out_ / "victim.md"));
  EXPECT_TRUE(test::read_file(out_ / "victim.md").ends_with("overwrite attempt"));
  // The baseline folder is a link: no copy goes through it, and the export says so at the end,
  // naming it.
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(), "io: Not a directory: " + (out_ / ".quorvel-baseline").string());
  // The baseline failure is held back until the notes and the manifest are written, so an error
  // here does not mean that nothing was exported.
  EXPECT_TRUE(fs::exists(out_ / ".quorvel-export-manifest.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);

  // A folder directory that is a link fails the export instead of writing elsewhere.
  test::TempDir second;
  // This time the baseline path is free, so the error can only come from the link standing where
  // the folder "Linked" belongs.
  fs::create_symlink(outside.path(), second / "Linked");
  auto refused = export_vault_to_dir(*state_, second.path().string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "io: Not a directory: " + (second / "Linked").string());
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
}

TEST_F(ExportTest, UnwritableManifestIsAnError) {
  note("Something", "text");
  // Creates a directory under the manifest's own name, with another inside it, so no file can take
  // its place.
  fs::create_directories(out_ / ".quorvel-export-manifest.json" / "occupied");
  auto summary = export_vault_to_dir(*state_, out_.path().string());
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(), "io: Is a directory: " + (out_ / ".quorvel-export-manifest.json").string());
}

TEST_F(ExportTest, IdsThatCannotNameAFileGetNoBaseline) {
  // A given id is kept as it is. As a baseline name it would lead from
  // ".quorvel-baseline/../escape.md" to "x/escape.md", outside the baseline folder.
  const std::string id = test::ok(notes::save_note(*state_, {"../escape", "Escape", "body", std::nullopt, {}}));
  ASSERT_EQ(id, "../escape");
  // Exporting one level down keeps even a path that climbs out of the target within this test's
  // temporary folder, where it can be checked for.
  ASSERT_TRUE(export_vault_to_dir(*state_, (out_ / "x").string()));
  // The note's own file is named after its title, so the unusable id costs it only the baseline.
  EXPECT_TRUE(test::read_file(out_ / "x" / "Escape.md").ends_with("body"));
  EXPECT_FALSE(fs::exists(out_ / "x" / "escape.md"));
  EXPECT_FALSE(fs::exists(out_ / "escape.md"));
  EXPECT_FALSE(fs::exists(out_ / "x" / ".quorvel-baseline" / "escape.md"));
}

}  // namespace
}  // namespace quorvel::exchange
