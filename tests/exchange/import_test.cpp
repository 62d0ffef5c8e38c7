/*
 * Runs the folder import on temporary exchange folders and checks three places afterwards: the
 * counts in the summary, the note in the vault, and the files left on disk. The usual course is to
 * save a note, lay down a manifest, a baseline copy and a Markdown file, fix the file's time, and
 * then import. The tests on the fixture share one vault, so their note ids differ from test to
 * test. The last test opens two vaults of its own and carries an export from one into the other,
 * then imports the same folder again to show that nothing is left to do.
 */
#include "exchange/folder_import.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "common/time.hpp"
#include "exchange/folder_export.hpp"
#include "exchange_support.hpp"
#include "import_fixture.hpp"
#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "support/files.hpp"
#include "support/ok.hpp"
#include "support/scoped_env.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::exchange {
namespace {

// A fixed instant in milliseconds. The tests write times as small offsets from it, so that only
// their order matters and the clock plays no part.
constexpr std::int64_t T = 1'700'000'000'000;

// V and F are the note's and the file's times recorded at the export, u and m the same two times
// now. An unedited file no newer than F is skipped, and so is one no newer than the vault. An
// edited file is taken whole only if it is newer than both F and an unmoved vault, or if the vault
// lacks the note; otherwise it is merged. The number that opens a name is the rule the row
// exercises.
TEST_F(ImportTest, DecisionTable) {
  struct Case {
    const char* name;
    bool in_vault;
    std::optional<std::pair<std::int64_t, std::int64_t>> manifest;  // V, F
    std::int64_t u, m;
    // In the order imported, created, unchanged, vault newer, conflicts.
    Counts expected;
    // Tells the outcomes apart: the vault changed the first line and the file the third, so A-b-C
    // is a merge, a-b-C means the file won, and A-b-c means nothing was taken.
    const char* body_after;  // the vault's body afterwards
    bool file_edited = true;  // else the file holds its baseline copy
  };
  // Base, vault and file texts that merge cleanly.
  const std::string base = "a\nb\nc\n", vault_side = "A\nb\nc\n", file_side = "a\nb\nC\n";
  // Take the rows with V = U = T+40 and F = T+10. At M = T+40 the file is not newer than the
  // vault, so it is skipped if unedited and merged if edited. At M = T+41 it is newer, and U has
  // not passed V, so its body replaces the vault's. With V at 0 the same U and M lead to a merge,
  // as nothing then shows that the vault stood still.
  const Case cases[] = {
      {"1: untouched since the export", true, {{T, T + 10}}, T + 50, T + 10, {0, 0, 1, 0, 0}, "A\nb\nc\n", false},
      {"1: older than at the export, whatever V", true, {{0, T + 10}}, T + 50, T + 5, {0, 0, 1, 0, 0}, "A\nb\nc\n",
       false},
      {"1: edited, times as if untouched -> merge", true, {{T, T + 10}}, T + 50, T + 10, {1, 0, 0, 0, 0}, "A\nb\nC\n"},
      {"1: untouched, but the vault lacks the note", false, {{T, T + 10}}, 0, T + 10, {1, 0, 0, 0, 0}, "a\nb\nC\n"},
      {"2: both changed -> merge", true, {{T, T + 10}}, T + 20, T + 30, {1, 0, 0, 0, 0}, "A\nb\nC\n"},
      {"3: vault at least as new as the file", true, {{T + 40, T + 10}}, T + 40, T + 40, {0, 0, 0, 1, 0}, "A\nb\nc\n",
       false},
      {"3: edited, vault as new -> merge", true, {{T + 40, T + 10}}, T + 40, T + 40, {1, 0, 0, 0, 0}, "A\nb\nC\n"},
      {"4: only the file changed", true, {{T + 40, T + 10}}, T + 40, T + 41, {1, 0, 0, 0, 0}, "a\nb\nC\n"},
      {"4: F of 0", true, {{T + 40, 0}}, T + 40, T + 41, {1, 0, 0, 0, 0}, "a\nb\nC\n"},
      {"4: note gone from the vault", false, {{T + 40, T + 10}}, 0, T + 41, {1, 0, 0, 0, 0}, "a\nb\nC\n"},
      {"5: no manifest entry, note in the vault", true, {}, T + 40, T + 41, {1, 0, 0, 0, 0}, "A\nb\nC\n"},
      {"5: no manifest entry, unknown id", false, {}, 0, T + 41, {1, 0, 0, 0, 0}, "a\nb\nC\n"},
      {"5: V of 0", true, {{0, T + 10}}, T + 40, T + 41, {1, 0, 0, 0, 0}, "A\nb\nC\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string id = "decision-" + std::to_string(n++);
    if (c.in_vault) {
      // The first save holds the baseline text and the second the vault's own edit. The time is
      // forced after both, so that it is U the import finds and not the moment of saving.
      note("Title", base, id);
      note("Title", vault_side, id);
      set_updated_at(id, c.u);
    }
    nlohmann::json manifest = nlohmann::json::object();
    if (c.manifest) {
      manifest[id] = {{"file_mtime_at_export", c.manifest->second}, {"file_path", "n.md"},
                      {"vault_updated_at_at_export", c.manifest->first}};
    }
    write_manifest(dir.path(), manifest);
    // Written in each row, even without a manifest entry, because a merge needs the common
    // ancestor whichever rule led to it.
    test::write_text(dir / ".quorvel-baseline" / (id + ".md"), base);
    test::write_text(dir / "n.md", file_text(id, "Title", c.file_edited ? file_side : base));
    // Must follow the write, which stamps the file with the current time.
    test::set_mtime_ms(dir / "n.md", c.m);

    const auto summary = import(dir.path());
    EXPECT_EQ(counts(summary), c.expected) << c.name;
    EXPECT_TRUE(summary.conflict_files.empty()) << c.name;
    EXPECT_EQ(load(id).body, c.body_after) << c.name;
  }
  EXPECT_TRUE(test::no_merge_files_left(tmp_.path()));
}

// V, F and U are all T and M is T+5000, so only the file counts as changed and no merge is needed;
// no baseline copy is laid down. Title, body and tags come from the file, the folder from its
// directory, and the note's time from the file's modification time instead of the clock.
TEST_F(ImportTest, FileWinsAtTheNextRevisionWithTheFilesTime) {
  test::TempDir dir;
  const std::string id = note("Old title", "old body");
  note("Old title", "old body 2", id);
  set_updated_at(id, T);
  const std::string pinned_check = "UPDATE notes SET pinned = 1 WHERE id = ?1";
  sql(pinned_check, id);
  write_manifest(dir.path(), {{id, {{"file_mtime_at_export", T}, {"vault_updated_at_at_export", T}}}});
  test::write_text(dir / "Sub" / "x.md", "---\nid: " + id + "\ntitle: New title\ntags: [a, b c]\n---\n\nnew body");
  test::set_mtime_ms(dir / "Sub" / "x.md", T + 5000);
  const std::string before = test::read_file(dir / "Sub" / "x.md");

  EXPECT_EQ(counts(import(dir.path())), (Counts{1, 0, 0, 0, 0}));
  const auto full = load(id);
  EXPECT_EQ(full.body, "new body");
  EXPECT_EQ(full.title, "New title");
  // The two saves made revisions 1 and 2. The import adds a third and does not overwrite the
  // second.
  EXPECT_EQ(full.rev, 3);
  // The list is split at white space as well as at commas, so "b c" gives two tags.
  EXPECT_EQ(full.tags, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(updated_at_of(id), T + 5000);
  ASSERT_TRUE(full.folder_id);
  EXPECT_EQ(test::read_file(dir / "Sub" / "x.md"), before);  // the file is not rewritten
  // The file says nothing about pinning, so the flag set by SQL has to survive the new revision.
  for (const auto& n : test::ok(notes::list_notes(*state_, full.folder_id))) {
    if (n.id == id) {
      EXPECT_TRUE(n.pinned);
    }
  }
}

TEST_F(ImportTest, AFileEditedTwiceOnTheSameLinesMergesWithoutConflict) {
  test::TempDir dir;
  const std::string id = note("Draft", "line one\nline two\n");
  // The suite shares one vault: the other tests' notes are exported beside this one and must come
  // back unchanged.
  const std::uint64_t others = test::ok(notes::list_notes(*state_, std::nullopt)).size() - 1;
  ASSERT_TRUE(export_vault_to_dir(*state_, dir.path().string()));
  const fs::path file = dir / "Draft.md";
  const std::string exported = test::read_file(file);
  // Replaces the first occurrence of a text, then sets the time, which the write would otherwise
  // leave at the present. The text must be in the file: if it is not, find returns npos and
  // replace throws.
  const auto edit = [&](const std::string& from, const std::string& to, std::int64_t mtime) {
    std::string text = test::read_file(file);
    text.replace(text.find(from), from.size(), to);
    test::write_text(file, text);
    test::set_mtime_ms(file, mtime);
  };
  // A minute ahead of the clock, so that the edit is clearly newer than the saved note and the
  // export, which may fall within the same few milliseconds.
  const std::int64_t later = quorvel::now_ms() + 60'000;

  edit("line one", "line one, edited", later);
  EXPECT_EQ(counts(import(dir.path())), (Counts{1, 0, others, 0, 0}));
  EXPECT_EQ(load(id).body, "line one, edited\nline two\n");

  // The second edit builds on the first; the vault's copy of the first is no edit of its own.
  edit("line one, edited", "line one, edited twice", later + 10'000);
  // Measured against the exported "line one", vault and file would both have changed the same
  // line, which is a conflict. Measured against "line one, edited", only the file has changed.
  const auto second = import(dir.path());
  EXPECT_EQ(counts(second), (Counts{1, 0, others, 0, 0}));
  EXPECT_EQ(load(id).body, "line one, edited twice\nline two\n");
  EXPECT_EQ(test::read_file(file).find("<<<<<<<"), std::string::npos);
}

// No manifest is written, so each note goes to the merge whatever its times. The expected text
// comes from git itself, run on the same three texts with the same labels, which keeps the table
// free of hand-made conflict markers.
TEST_F(ImportTest, MergesAgreeWithGit) {
  struct Triple {
    const char* name;
    std::string base, vault, file;
  };
  const Triple cases[] = {
      {"clean", "1\n2\n3\n4\n5\n", "one\n2\n3\n4\n5\n", "1\n2\n3\n4\nfive\n"},
      {"same line", "1\n2\n3\n", "1\nvault\n3\n", "1\nfile\n3\n"},
      {"three regions", "a\n1\n2\nb\n3\n4\nc\n", "A\n1\n2\nB\n3\n4\nC\n", "x\n1\n2\ny\n3\n4\nz\n"},
      {"CRLF and unicode", "Grüße\r\nzwei\r\ndrei\r\n", "Grüße!\r\nzwei\r\ndrei\r\n", "Grüße\r\nzwei\r\n三\r\n"},
      {"empty base", "", "mine\n", "theirs\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string id = "merge-" + std::to_string(n++);
    note("M", c.vault, id);
    // An empty base is still written as a file. An empty ancestor can be merged against, while a
    // missing one makes the merge fail and leads to a conflict copy.
    test::write_text(dir / ".quorvel-baseline" / (id + ".md"), c.base);
    const std::string text = file_text(id, "M", c.file);
    test::write_text(dir / "m.md", text);

    const auto expected =
        test::git_merge_file(c.vault, c.base, c.file, "vault (your edits)", "baseline (at export)", "agent (Claude)");
    const auto summary = import(dir.path());
    const std::string file_after = test::read_file(dir / "m.md");
    // Clean or not, the merged text goes back below front matter that stays as it was. It still
    // says rev 1 after a clean merge has taken the vault to revision 2.
    EXPECT_EQ(file_after, "---\nid: " + id + "\ntitle: M\nrev: 1\n---\n\n" + expected.text) << c.name;
    // In a conflict only the file receives the marked text. The vault keeps its body and revision,
    // so no markers get into it, and the baseline stays the ancestor both sides started from.
    if (expected.conflicts) {
      EXPECT_EQ(counts(summary), (Counts{0, 0, 0, 0, 1})) << c.name;
      EXPECT_EQ(summary.conflict_files, std::vector<std::string>{(dir / "m.md").string()}) << c.name;
      EXPECT_EQ(load(id).body, c.vault) << c.name;
      EXPECT_EQ(load(id).rev, 1) << c.name;
      EXPECT_EQ(test::read_file(dir / ".quorvel-baseline" / (id + ".md")), c.base) << c.name;
      EXPECT_NE(file_after.find("<<<<<<< vault (your edits)"), std::string::npos) << c.name;
      EXPECT_NE(file_after.find(">>>>>>> agent (Claude)"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(counts(summary), (Counts{1, 0, 0, 0, 0})) << c.name;
      EXPECT_EQ(load(id).body, expected.text) << c.name;
      EXPECT_EQ(load(id).rev, 2) << c.name;
      // Vault and file now hold the same text, so that text becomes the ancestor for the next
      // merge. Keeping the old one would make both sides look edited.
      EXPECT_EQ(test::read_file(dir / ".quorvel-baseline" / (id + ".md")), expected.text) << c.name;
    }
  }
  EXPECT_TRUE(test::no_merge_files_left(tmp_.path()));
}

// Here the merge cannot run at all, unlike a merge that runs and finds conflicts. The file is then
// left byte for byte as it was, and a copy with ".conflict" before the extension is put beside it
// and named in the summary.
TEST_F(ImportTest, FailedMergesLeaveConflictCopies) {
  struct Case {
    const char* name;
    std::string id;
    bool baseline;
    bool git_on_path;
  };
  const Case cases[] = {
      {"git missing from PATH", "nogit", true, false},
      {"no baseline copy", "nobase", false, true},
      {"id that would leave the folder", "../x", true, true},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    note("C", "vault\n", c.id);
    // The name fits only the first case. For "../x" the write serves to make the baseline folder
    // exist, without which a path through it and back out by ".." would not resolve to the decoy
    // below.
    if (c.baseline) test::write_text(dir / ".quorvel-baseline" / "nogit.md", "base\n");
    test::write_text(dir / "x.md", "base\n");  // would be read for "../x" from the baseline folder
    const std::string text = file_text(c.id, "C", "file\n");
    test::write_text(dir / "sub" / "c.md", text);
    test::TempDir empty_bin;
    std::optional<test::ScopedEnv> path;
    // Left empty when git is to be found, so PATH stays as it is. Being declared after the empty
    // folder, it puts PATH back before that folder is removed, and before the next case runs.
    if (!c.git_on_path) path.emplace("PATH", empty_bin.path().string());

    const auto summary = import(dir.path());
    EXPECT_EQ(counts(summary), (Counts{0, 1, 0, 0, 1})) << c.name;  // the decoy x.md is a new note
    EXPECT_EQ(summary.conflict_files, std::vector<std::string>{(dir / "sub" / "c.conflict.md").string()}) << c.name;
    EXPECT_EQ(test::read_file(dir / "sub" / "c.conflict.md"), text) << c.name;
    EXPECT_EQ(test::read_file(dir / "sub" / "c.md"), text) << c.name;
    EXPECT_EQ(load(c.id).body, "vault\n") << c.name;
    EXPECT_TRUE(test::no_merge_files_left(tmp_.path())) << c.name;
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.md")) << c.name;
  }
}

// A conflict copy that cannot be written is not named: the file itself is, as it still holds its text.
TEST_F(ImportTest, FailedMergeWithoutRoomForTheCopyNamesTheFile) {
  test::TempDir dir;
  note("C", "vault\n", "nocopy");
  const std::string text = file_text("nocopy", "C", "file\n");
  test::write_text(dir / "c.md", text);
  // The folder is empty, so walking into it finds no note and the counts show the one conflict
  // alone.
  fs::create_directories(dir / "c.conflict.md");  // a copy cannot be renamed over a folder

  const auto summary = import(dir.path());  // no baseline copy: the merge cannot run
  EXPECT_EQ(counts(summary), (Counts{0, 0, 0, 0, 1}));
  EXPECT_EQ(summary.conflict_files, std::vector<std::string>{(dir / "c.md").string()});
  EXPECT_EQ(test::read_file(dir / "c.md"), text);
  EXPECT_EQ(load("nocopy").body, "vault\n");
}

// Ten entries are laid out and three become notes. The others are passed over without being
// counted or failing the import: an upper-case extension, hidden files and directories, another
// file type, bytes that are not text, and a pipe.
TEST_F(ImportTest, NewNotesFoldersAndSkippedEntries) {
  test::TempDir dir;
  // Front matter counts only from the very first line. The block further down is body text, so its
  // id is not taken.
  test::write_text(dir / "A" / "B" / "first.md", "no front matter\n---\nid: forged\n---\n");
  test::write_text(dir / "A" / "B" / "second.md", "---\ntitle: Second\ntags: [x]\n---\n\nbody");
  test::write_text(dir / "A" / "B" / "empty id.md", "---\nid:\ntitle: Empty id\n---\n\nbody");
  test::write_text(dir / "Upper.MD", "skipped");
  test::write_text(dir / ".hidden.md", "skipped");
  test::write_text(dir / ".dot" / "in-hidden.md", "skipped");
  test::write_text(dir / ".quorvel-baseline" / "x.md", "skipped");
  test::write_text(dir / "notes.txt", "skipped");
  // The length is given because the bytes include a NUL, at which a plain C string would end.
  test::write_text(dir / "binary.md", std::string("\xff\xfe\0\x01", 4));
  // Opening a pipe for reading waits until someone writes to it. The import must therefore tell it
  // from a regular file before opening it, or this test would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);

  const auto summary = import(dir.path());
  EXPECT_EQ(counts(summary), (Counts{0, 3, 0, 0, 0}));
  const auto folders = test::ok(notes::list_folders(*state_));
  std::optional<std::string> a, b;
  for (const auto& f : folders) {
    if (f.name == "A" && !f.parent_id) a = f.id;
  }
  // Has to stop the test here: with no value in a, the next loop would accept a folder B at the
  // top level, whose parent is empty too.
  ASSERT_TRUE(a);
  for (const auto& f : folders) {
    if (f.name == "B" && f.parent_id == a) b = f.id;
  }
  ASSERT_TRUE(b);
  std::map<std::string, std::string> bodies;
  for (const auto& s : test::ok(notes::list_notes(*state_, b))) bodies[s.title] = load(s.id).body;
  // A file without a title in front matter takes its title from the file name without the
  // extension, as "first" does.
  EXPECT_EQ(bodies, (std::map<std::string, std::string>{
                        {"first", "no front matter\n---\nid: forged\n---\n"},
                        {"Second", "body"},
                        {"Empty id", "body"},
                    }));
  // No note was made with the empty id.
  EXPECT_FALSE(notes::load_note(*state_, ""));
}

// A directory names its folder by the rule of the folder commands: trimmed of white space, and
// no folder at all when the rule refuses the name, its notes going to the folder above.
TEST_F(ImportTest, DirectoryNamesFollowTheFolderCommandsRule) {
  test::TempDir dir;
  test::write_text(dir / " Trimmed dir\t" / "in trimmed.md", "---\ntitle: In trimmed\n---\n\nx");
  test::write_text(dir / "Outer" / " \t " / "in blank.md", "---\ntitle: In blank\n---\n\ny");
  import(dir.path());

  std::map<std::string, std::string> names;
  for (const auto& f : test::ok(notes::list_folders(*state_))) names[f.id] = f.name;
  std::map<std::string, std::string> folder_of;
  for (const auto& s : test::ok(notes::list_notes(*state_, std::nullopt))) {
    // A note outside any folder is entered as an empty name, so falling through to the top level
    // would show up as different from landing in "Outer".
    if (s.title == "In trimmed" || s.title == "In blank") folder_of[s.title] = s.folder_id ? names[*s.folder_id] : "";
  }
  EXPECT_EQ(folder_of, (std::map<std::string, std::string>{{"In trimmed", "Trimmed dir"}, {"In blank", "Outer"}}));
  // The folder commands give a typed name the same form.
  const std::string typed = test::ok(notes::create_folder(*state_, " Trimmed dir\t", std::nullopt));
  // Looked up by id, because the import has already made a folder with this name.
  for (const auto& f : test::ok(notes::list_folders(*state_))) {
    if (f.id == typed) {
      EXPECT_EQ(f.name, "Trimmed dir");
    }
  }
}

// A folder full of links and odd names must neither pull in text from elsewhere nor cause a write
// outside itself. The links lead to the root, to a foreign directory, to a foreign file and back
// up into the folder, so following them would import "Secret" or walk without end.
TEST_F(ImportTest, HostileFolders) {
  test::TempDir outside;
  test::write_text(outside / "secret.md", "---\ntitle: Secret\n---\n\nnot yours");
  const std::string secret_before = test::read_file(outside / "secret.md");
  test::TempDir dir;
  fs::create_symlink("/", dir / "root-link");
  fs::create_symlink(outside.path(), dir / "outside-link");
  fs::create_symlink(outside / "secret.md", dir / "secret-link.md");
  fs::create_directories(dir / "loop");
  fs::create_symlink("..", dir / "loop" / "up");
  // The baseline folder itself is a link here. A baseline copy written through it would land in
  // the foreign directory, which the entry count further down would reveal.
  fs::create_symlink(outside.path(), dir / ".quorvel-baseline");
  test::write_text(dir / "a..md", "---\ntitle: Dots\n---\n\ndots");
  // The title alone is 10 MiB (10 << 20 bytes), so it takes reading far into the file to find
  // where the front matter ends.
  test::write_text(dir / "big.md", "---\ntitle: " + std::string(10 << 20, 'x') + "\n---\n\nbig");
  test::write_text(dir / "\xff\xfe.md", "named badly");
  test::write_text(dir / "\xfe" / "in bad folder.md", "---\ntitle: Bad folder\n---\n\nx");
  // This id contains a path, so no baseline copy is looked up for it and its merge fails, which
  // gives the one conflict expected below.
  note("Escape", "vault\n", "../escape");
  test::write_text(dir / "escape.md", file_text("../escape", "Escape", "file\n"));

  const auto summary = import(dir.path());
  // The four new notes are "Dots", the one with the huge title, the one with the badly encoded
  // file name, and the one in the badly encoded directory.
  EXPECT_EQ(counts(summary), (Counts{0, 4, 0, 0, 1}));
  EXPECT_EQ(summary.conflict_files, std::vector<std::string>{(dir / "escape.conflict.md").string()});
  EXPECT_EQ(test::read_file(outside / "secret.md"), secret_before);
  // Exactly one entry, secret.md, means that nothing was added beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.md"));
  std::set<std::string> titles;
  // Twenty bytes are enough to know each title and keep the 10 MiB one out of the set.
  for (const auto& s : test::ok(notes::list_notes(*state_, std::nullopt))) titles.insert(s.title.substr(0, 20));
  EXPECT_TRUE(titles.contains("Dots"));
  // A note titled by a file name that is not UTF-8 becomes "untitled". A directory with such a
  // name keeps its place instead, under the replacement character checked at the end.
  EXPECT_TRUE(titles.contains("untitled"));
  EXPECT_TRUE(titles.contains("Bad folder"));
  EXPECT_TRUE(titles.contains(std::string(20, 'x')));
  EXPECT_FALSE(titles.contains("Secret"));
  bool replaced_name = false;
  for (const auto& f : test::ok(notes::list_folders(*state_))) replaced_name |= f.name == "\uFFFD";
  EXPECT_TRUE(replaced_name);
}

// The first call has a locked vault and a missing directory at once, and the lock is what gets
// reported, so it is checked first. A path to a regular file is refused with the same words as a
// path that does not exist.
TEST_F(ImportTest, Failures) {
  vault::AppState locked;
  auto refused = import_vault_from_dir(locked, "/definitely/not/there");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "vault locked");

  auto missing = import_vault_from_dir(*state_, "/definitely/not/there");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "not a directory: /definitely/not/there");

  test::TempDir dir;
  test::write_text(dir / "file", "x");
  auto file = import_vault_from_dir(*state_, (dir / "file").string());
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().message(), "not a directory: " + (dir / "file").string());
}

TEST_F(ImportTest, MalformedManifestsCountAsMissing) {
  const std::string id = note("Mf", "same\n");
  // The first two are no usable object at all. The others do have an entry for the note, but with
  // a fraction, a string, or a number beyond 64 bits where an integer is wanted.
  const std::string manifests[] = {
      "not json", "[1,2]",
      "{\"" + id + "\": {\"vault_updated_at_at_export\": 1.5, \"file_mtime_at_export\": \"9999999999999\"}}",
      "{\"" + id + "\": {\"file_mtime_at_export\": 99999999999999999999}}",
  };
  for (const auto& manifest : manifests) {
    test::TempDir dir;
    // Puts the body back to the baseline text, since the round before has imported the extra line
    // into this same note.
    note("Mf", "same\n", id);
    test::write_text(dir / ".quorvel-export-manifest.json", manifest);
    test::write_text(dir / ".quorvel-baseline" / (id + ".md"), "same\n");
    test::write_text(dir / "mf.md", file_text(id, "Mf", "same\nfile\n"));
    // With no usable entry the note merges; only the file changed, so it is clean.
    EXPECT_EQ(counts(import(dir.path())), (Counts{1, 0, 0, 0, 0})) << manifest;
  }
}

TEST_F(ImportTest, ManifestValuesThatAreNoIntegersCountAsZero) {
  // With F read as 9 the file (M = 5) counts as untouched; with F read as 0 it is merged.
  struct Case {
    const char* name;
    std::string member;
    bool untouched;
  };
  // In the last row the inner object's 1 must not be taken for F: M = 5 would then be later than F
  // and the file would be merged. The 9.0 row shows that a float is refused even when its value is
  // whole.
  const Case cases[] = {
      {"integer", R"({"file_mtime_at_export": 9})", true},
      {"float", R"({"file_mtime_at_export": 9.0})", false},
      {"string", R"({"file_mtime_at_export": "9"})", false},
      {"too large", R"({"file_mtime_at_export": 18446744073709551615})", false},
      {"nested", R"({"file_mtime_at_export": {"x": 9}})", false},
      {"later duplicate wins", R"({"file_mtime_at_export": 9, "file_mtime_at_export": null})", false},
      {"not an object", R"([9])", false},
      {"other keys ignored", R"({"other": {"file_mtime_at_export": 1}, "file_mtime_at_export": 9})", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string id = "manifest-" + std::to_string(n++);
    note("Mv", "text\nvault\n", id);
    // Joined as text because a JSON object built in memory cannot hold the same key twice, as one
    // of the rows needs.
    test::write_text(dir / ".quorvel-export-manifest.json", "{\"" + id + "\": " + c.member + "}");
    test::write_text(dir / ".quorvel-baseline" / (id + ".md"), "text\n");
    test::write_text(dir / "mv.md", file_text(id, "Mv", "text\n"));  // as exported: told by the times
    test::set_mtime_ms(dir / "mv.md", 5);
    const auto summary = import(dir.path());
    EXPECT_EQ(summary.unchanged_skipped, c.untouched ? 1u : 0u) << c.name;
  }
}

TEST_F(ImportTest, TraceNamesTheImportsOwnWrites) {
  test::TempDir dir;
  const std::string id = note("Tr", "1\n2\n3\n");
  // Vault and file change different lines, so the merge is clean and the import writes both the
  // file and its baseline copy.
  note("Tr", "one\n2\n3\n", id);
  test::write_text(dir / ".quorvel-baseline" / (id + ".md"), "1\n2\n3\n");
  test::write_text(dir / "tr.md", file_text(id, "Tr", "1\n2\nthree\n"));
  ImportTrace trace;
  auto summary = import_vault_from_dir(*state_, dir.path().string(), &trace);
  ASSERT_TRUE(summary);
  std::set<std::string> written;
  for (const auto& w : trace.writes) {
    written.insert(w.path.string());
    // The word struct is needed because stat is also the name of the function called on the next
    // line.
    struct stat status {};
    ASSERT_EQ(::stat(w.path.c_str(), &status), 0) << w.path;
    // Seconds and nanoseconds are joined into one count. The recorded time must match the file's
    // to the last digit, so it has to be taken after the final write to that path.
    EXPECT_EQ(status.st_mtim.tv_sec * 1000000000 + status.st_mtim.tv_nsec, w.mtime_ns) << w.path;
  }
  EXPECT_EQ(written, (std::set<std::string>{(dir / "tr.md").string(),
                                            (dir / ".quorvel-baseline" / (id + ".md")).string()}));
}

// The titles and bodies are chosen to strain the file format: reserved characters, no title, no
// body, CRLF, leading blank lines, a rule inside the text, and two notes that compete for one file
// name.
TEST(ImportRoundTrip, ExportThenImportIntoAFreshVault) {
  test::TempDir dir;
  auto source = test::open_state(dir / "source.sqlite");
  auto target = test::open_state(dir / "target.sqlite");
  std::optional<std::string> parent;
  std::vector<std::string> chain;
  // Each folder becomes the parent of the next, so the variable ends as "Level 14", fifteen levels
  // down, where the note "Deep" is put.
  for (int i = 0; i < 15; ++i) {
    parent = test::ok(notes::create_folder(*source, "Level " + std::to_string(i), parent));
  }
  const std::string top = test::ok(notes::create_folder(*source, "Top", std::nullopt));
  const std::string inner = test::ok(notes::create_folder(*source, "Inner ü", top));
  struct Note {
    std::string title, body;
    std::optional<std::string> folder;
    std::vector<std::string> tags;
  };
  const Note originals[] = {
      {"Plain", "plain body\n", std::nullopt, {}},
      {"Q3: plan / next?", "# Heading\n\n- [ ] item\n", top, {"work", "q3"}},
      {"Grüße 日本語 🙂", "unicode ✓ body", inner, {"ünï"}},
      {"", "untitled note", std::nullopt, {}},
      {"Empty body", "", top, {}},
      {"CRLF", "line one\r\nline two\r\n", inner, {}},
      {"Leading blank lines", "\n\nafter two blank lines", std::nullopt, {}},
      {"Rule inside", "above\n---\nid: forged\n---\nbelow", std::nullopt, {}},
      {"Deep", "fifteen levels down", parent, {"deep"}},
      {"Same", "first twin", top, {}},
      {"Same", "second twin", top, {}},
  };
  for (const auto& n : originals) ASSERT_TRUE(notes::save_note(*source, {std::nullopt, n.title, n.body, n.folder, n.tags}));

  const auto out = dir / "exchange";
  ASSERT_TRUE(export_vault_to_dir(*source, out.string()));
  auto first = import_vault_from_dir(*target, out.string());
  ASSERT_TRUE(first) << first.error().message();
  // Counted as imported and not as created, although the target is empty, because the files carry
  // ids that the manifest knows.
  EXPECT_EQ(first->imported_notes, std::size(originals));

  // The same notes with the same ids, titles, bodies and tags, in folders of the same names.
  const auto folder_names = [](vault::AppState& state) {
    std::map<std::string, std::pair<std::string, std::optional<std::string>>> byid;
    for (const auto& f : test::ok(notes::list_folders(state))) byid[f.id] = {f.name, f.parent_id};
    return byid;
  };
  // Climbs from a folder to the top and puts each name in front, with a slash after each. Folder
  // ids differ between the vaults, so places are compared by these names.
  const auto path_of = [](const auto& folders, std::optional<std::string> id) {
    std::string path;
    while (id && folders.contains(*id)) {
      path = folders.at(*id).first + "/" + path;
      id = folders.at(*id).second;
    }
    return path;
  };
  const auto source_folders = folder_names(*source);
  const auto target_folders = folder_names(*target);
  const auto source_notes = test::ok(notes::list_notes(*source, std::nullopt));
  ASSERT_EQ(test::ok(notes::list_notes(*target, std::nullopt)).size(), source_notes.size());
  for (const auto& s : source_notes) {
    const auto a = test::ok(notes::load_note(*source, s.id));
    auto b = notes::load_note(*target, s.id);
    ASSERT_TRUE(b) << s.title;
    EXPECT_EQ(b->title, a.title);
    EXPECT_EQ(b->body, a.body) << a.title;
    EXPECT_EQ(b->tags, a.tags) << a.title;
    std::string expected_path = path_of(source_folders, a.folder_id);
    if (a.title == "Deep") {
      // An exported path keeps at most thirteen names, so "Level 0" and "Level 1" are lost and the
      // path starts at "Level 2". The slash in the search text makes sure a whole name is matched.
      expected_path = expected_path.substr(expected_path.find("Level 2/"));  // the lowest 13 names
    }
    EXPECT_EQ(path_of(target_folders, b->folder_id), expected_path) << a.title;
  }

  // The untouched folder again, into either vault: nothing to do.
  for (auto* state : {target.get(), source.get()}) {
    auto again = import_vault_from_dir(*state, out.string());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->unchanged_skipped, std::size(originals));
    EXPECT_EQ(again->imported_notes + again->created_notes + again->conflicts + again->vault_newer_skipped, 0u);
  }
}

}  // namespace
}  // namespace quorvel::exchange
