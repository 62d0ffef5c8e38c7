// A merge stopped part way (a kill, or a write cut short) must leave a folder from which the next
// import keeps both sides' edits, and no note text anywhere but the vault and the folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "common/time.hpp"
#include "exchange/folder_export.hpp"
#include "exchange/front_matter.hpp"
#include "notes/folders.hpp"
#include "import_fixture.hpp"
#include "support/files.hpp"

namespace quorvel::exchange {
namespace {

// A suite of its own, with a vault of its own.
class ImportStopTest : public ImportTest {};

const std::string kExported = "one\ntwo\nthree\nfour\nfive\n";
const std::string kBothEdits = "ONE (vault)\ntwo\nthree\nfour\nFIVE (file)\n";

// A note exported into `folder` as "<title>.md", then edited on its first line in the vault and on
// its last line in its file (saved a minute later, as an editor's save would be).
std::string edit_both_sides(vault::AppState& state, const fs::path& folder, const std::string& title) {
  const std::string id = test::ok(notes::save_note(state, {std::nullopt, title, kExported, std::nullopt, {}}));
  EXPECT_TRUE(export_vault_to_dir(state, folder.string()));
  // The vault's edit must come after the export's time.
  const std::int64_t exported = now_ms();
  while (now_ms() <= exported + 1) std::this_thread::yield();
  test::ok(notes::save_note(state, {id, title, "ONE (vault)\ntwo\nthree\nfour\nfive\n", std::nullopt, {}}));
  const fs::path file = folder / (title + ".md");
  std::string text = test::read_file(file);
  text.replace(text.find("five"), 4, "FIVE (file)");
  test::write_text(file, text);
  test::set_mtime_ms(file, now_ms() + 60'000);
  return id;
}

TEST_F(ImportStopTest, AMergeStoppedAfterAnyOfItsWritesKeepsBothEditsOnTheNextImport) {
  struct Case {
    const char* name;
    std::optional<MergeWrite> stop;
  };
  const Case cases[] = {
      {"stopped after the vault", MergeWrite::Vault},
      {"stopped after the file", MergeWrite::File},
      {"stopped after the baseline copy", MergeWrite::Baseline},
      {"not stopped", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string title = "Stopped " + std::to_string(n++);
    const std::string id = edit_both_sides(*state_, dir.path(), title);
    ImportTrace trace;
    trace.continue_after = [&](MergeWrite write) { return write != c.stop; };
    auto first = import_vault_from_dir(*state_, dir.path().string(), &trace);
    if (c.stop) {
      ASSERT_FALSE(first);
      EXPECT_EQ(first.error().message(), "import stopped");
    } else {
      ASSERT_TRUE(first) << first.error().message();
    }

    const auto second = import(dir.path());
    EXPECT_EQ(second.conflicts, 0u);
    EXPECT_EQ(load(id).body, kBothEdits);
    EXPECT_EQ(parse_note_file(test::read_file(dir / (title + ".md"))).body, kBothEdits);
  }
}

// An editor saving the file while its merge runs (as under the folder watch): the save stays, and
// the next import merges it with the vault's edit.
TEST_F(ImportStopTest, ASaveDuringTheMergeIsNotWrittenOver) {
  test::TempDir dir;
  const std::string id = edit_both_sides(*state_, dir.path(), "Saved meanwhile");
  const fs::path file = dir / "Saved meanwhile.md";
  // git runs once the editor's save has landed.
  env_->stand_in_for("git", [&](const std::vector<std::string>& arguments, const std::vector<int>& handed_over) {
    std::string text = test::read_file(file);
    text.replace(text.find("\nthree\n"), 7, "\nthree (saved meanwhile)\n");
    test::write_text(file, text);
    return run_and_wait("git", arguments, handed_over);
  });
  EXPECT_EQ(import(dir.path()).imported_notes, 1u);
  env_->stand_in_for("git", {});
  EXPECT_EQ(parse_note_file(test::read_file(file)).body, "one\ntwo\nthree (saved meanwhile)\nfour\nFIVE (file)\n");

  test::set_mtime_ms(file, now_ms() + 120'000);
  EXPECT_EQ(import(dir.path()).conflicts, 0u);
  EXPECT_EQ(load(id).body, "ONE (vault)\ntwo\nthree (saved meanwhile)\nfour\nFIVE (file)\n");
}

// A merge whose `git` never returns, with the importing process killed meanwhile: no note text is
// in any file of TMPDIR, neither while git runs nor after the kill, and the next import merges.
TEST_F(ImportStopTest, AKillDuringTheMergeLeavesNoNoteTextOutsideTheVaultAndTheFolder) {
  // A vault of its own, closed before the fork: a database connection must not cross one.
  test::TempDir vault_dir;
  const fs::path vault_file = vault_dir / "vault.sqlite";
  test::TempDir dir;
  std::string id;
  { id = edit_both_sides(*test::open_state(vault_file), dir.path(), "Killed"); }
  test::TempDir bin;
  const fs::path started = bin / "started";
  test::write_text(bin / "git", "#!/bin/sh\nPATH=/usr/bin:/bin\necho $$ > " + started.string() + ".part\nmv " + started.string() +
                                    ".part " + started.string() + "\nexec sleep 300\n");
  fs::permissions(bin / "git", fs::perms::owner_all);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("PATH", bin.path().c_str(), 1);
    auto state = test::open_state(vault_file);
    (void)import_vault_from_dir(*state, dir.path().string());
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool git_started = fs::exists(started);
  const auto holds_note_text = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) {
      // The chosen folder holds note text by design; the stand-in's folder holds its pid.
      const std::string path = entry.path().string();
      if (!entry.is_regular_file() || path.starts_with(dir.path().string() + "/") ||
          path.starts_with(bin.path().string() + "/")) {
        continue;
      }
      const std::string text = test::read_file(entry.path());
      if (text.find("ONE (vault)") != std::string::npos || text.find("FIVE (file)") != std::string::npos ||
          text.find("three") != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  };
  const auto while_running = holds_note_text();
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (git_started) {
    const pid_t git = std::stoi(test::read_file(started));
    ::kill(git, SIGKILL);
  }
  ASSERT_TRUE(git_started) << "the stand-in git never started";
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(while_running, std::vector<std::string>{});
  EXPECT_EQ(holds_note_text(), std::vector<std::string>{});

  auto state = test::open_state(vault_file);
  auto next = import_vault_from_dir(*state, dir.path().string());
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(next->conflicts, 0u);
  EXPECT_EQ(test::ok(notes::load_note(*state, id)).body, kBothEdits);
  EXPECT_EQ(holds_note_text(), std::vector<std::string>{});
}

// Temporary files a kill left between writing and renaming are removed by the next import or
// export of the folder, wherever in it they lie; names that are not the writer's own stay.
TEST_F(ImportStopTest, TemporaryFilesLeftByAKillAreRemovedByTheNextRun) {
  const std::string stale = ".qvl-write-0b4e28ba-2fa1-41d2-883f-0016d3cca427.tmp";
  const fs::path places[] = {".", "Sub", ".quorvel-baseline"};
  for (const bool by_export : {false, true}) {
    SCOPED_TRACE(by_export ? "export" : "import");
    test::TempDir dir;
    note("Kept", "kept\n");
    ASSERT_TRUE(export_vault_to_dir(*state_, dir.path().string()));
    for (const auto& place : places) {
      test::write_text(dir / place / stale, "---\nid: x\n---\n\nnote text\n");
      test::write_text(dir / place / ".qvl-write-mine.tmp", "the user's own\n");
    }
    if (by_export) {
      // The export writes into folders of the vault only.
      ASSERT_TRUE(notes::create_folder(*state_, "Sub", std::nullopt));
      ASSERT_TRUE(export_vault_to_dir(*state_, dir.path().string()));
    } else {
      import(dir.path());
    }
    for (const auto& place : places) {
      EXPECT_FALSE(fs::exists(dir / place / stale)) << place;
      EXPECT_TRUE(fs::exists(dir / place / ".qvl-write-mine.tmp")) << place;
    }
  }
}

}  // namespace
}  // namespace quorvel::exchange
