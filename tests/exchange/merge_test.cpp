/*
 * Checks the three-way merge of note bodies by comparing it with git run directly on the same
 * texts, and checks how failures are told from conflicts. The fixture points TMPDIR at a folder of
 * its own, runs the real git by default, and lets a test put a canned result in its place. Where
 * the way the texts reach git matters, a shell script named git is put on PATH and records what it
 * was given. Several tests end by looking for files that a merge has left behind.
 */
#include "exchange/merge.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/process.hpp"
#include "common/text.hpp"
#include "support/fake_env.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::exchange {
namespace {

namespace fs = std::filesystem;

// One merge to try: the common ancestor and the two texts that grew from it.
struct Triple {
  const char* name;
  std::string base, ours, theirs;
};

// What git itself prints for the same three texts and labels, and whether it reported conflicts.
Merged merged_by_git(const Triple& t) {
  test::TempDir dir;
  // Each stream is a temporary that is closed at the end of its statement, so the text is on disk
  // before git starts. Binary mode keeps line ends as they are.
  std::ofstream(dir / "ours", std::ios::binary) << t.ours;
  std::ofstream(dir / "base", std::ios::binary) << t.base;
  std::ofstream(dir / "theirs", std::ios::binary) << t.theirs;
  auto out = run_and_wait("git", {"merge-file", "-p", "-L", "desktop (your edits)", "-L",
                                  "baseline (at last pull)", "-L", "web (remote edits)",
                                  (dir / "ours").string(), (dir / "base").string(),
                                  (dir / "theirs").string()});
  // A status up to 127 is a result, with 0 for a clean merge and anything else for conflicts.
  // Higher ones, or none at all after a signal, mean that git failed. The failure is recorded and
  // an empty result returned, so the caller goes on to its next case.
  if (!out || !out->exit_code || *out->exit_code > 127) {
    ADD_FAILURE() << "git merge-file did not run";
    return {};
  }
  // Bytes that are not UTF-8 become replacement characters here, as the merge under test is
  // expected to do, so that both texts can be compared.
  return {utf8_lossy(out->standard_output), *out->exit_code != 0};
}

// Whether a merge left anything of its own in the temporary folder (the test's helper folders
// live there too).
bool no_merge_files_left(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    // The prefix marks the merge's own files. Only the top level is searched.
    if (entry.path().filename().string().starts_with("qvl-")) return false;
  }
  return true;
}

// Every test points TMPDIR at a folder of its own, so that files left behind would show.
class MergeTest : public ::testing::Test {
 protected:
  // Declared before the variable below, which needs its path. Destruction runs the other way, so
  // TMPDIR is restored before the folder is removed.
  test::TempDir tmp_;
  test::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
  test::FakeEnv env_;  // runs the real git unless a test stands in for it
};

TEST_F(MergeTest, AgreesWithGitMergeFile) {
  const std::string base = "one\ntwo\nthree\nfour\nfive\nsix\nseven\n";
  const Triple cases[] = {
      {"clean, different lines", base, "ONE\ntwo\nthree\nfour\nfive\nsix\nseven\n",
       "one\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n"},
      {"only theirs changed", base, base, "one\ntwo\nTHREE\nfour\nfive\nsix\nseven\n"},
      {"both made the same change", base, "one\n2\nthree\nfour\nfive\nsix\nseven\n",
       "one\n2\nthree\nfour\nfive\nsix\nseven\n"},
      {"same line, different changes", base, "one\nours\nthree\nfour\nfive\nsix\nseven\n",
       "one\ntheirs\nthree\nfour\nfive\nsix\nseven\n"},
      {"three conflict regions", "a\n1\n2\nb\n3\n4\nc\n5\n6\nd\n", "A1\n1\n2\nB1\n3\n4\nC1\n5\n6\nd\n",
       "A2\n1\n2\nB2\n3\n4\nC2\n5\n6\nd\n"},
      {"empty base, both sides written", "", "mine\n", "yours\n"},
      {"no final line feed", "x\ny", "x\ny changed", "x changed\ny"},
      {"CRLF lines", "a\r\nb\r\nc\r\n", "A\r\nb\r\nc\r\n", "a\r\nb\r\nC\r\n"},
      {"unicode", "Grüße\n日本語\n🙂\n", "Grüße!\n日本語\n🙂\n", "Grüße\n日本語\n🙃\n"},
      {"invalid UTF-8 kept as replacement", "a\n\xff\n", "a\n\xff\xfe\n", "b\n\xff\n"},
      {"everything empty", "", "", ""},
  };
  for (const auto& c : cases) {
    // Note the order: base comes first here, while git takes ours, base, theirs.
    auto merged = git_merge_bodies(env_, c.base, c.ours, c.theirs);
    ASSERT_TRUE(merged) << c.name << ": " << merged.error().message();
    const Merged expected = merged_by_git(c);
    EXPECT_EQ(merged->text, expected.text) << c.name;
    EXPECT_EQ(merged->has_conflicts, expected.has_conflicts) << c.name;
  }
  EXPECT_TRUE(no_merge_files_left(tmp_.path()));
}

TEST_F(MergeTest, ConflictsCarryTheRoleLabels) {
  auto three = git_merge_bodies(env_, "a\n1\nb\n2\nc\n", "A\n1\nB\n2\nC\n", "a'\n1\nb'\n2\nc'\n");
  ASSERT_TRUE(three);
  EXPECT_TRUE(three->has_conflicts);  // status 3 is a conflict result, not a failure
  EXPECT_NE(three->text.find("<<<<<<< desktop (your edits)\nA\n"), std::string::npos) << three->text;
  EXPECT_NE(three->text.find(">>>>>>> web (remote edits)\n"), std::string::npos) << three->text;

  // Ours equals the base, so only theirs has changed and its text is taken whole.
  auto clean = git_merge_bodies(env_, "x\n", "x\n", "y\n");
  ASSERT_TRUE(clean);
  EXPECT_FALSE(clean->has_conflicts);
  EXPECT_EQ(clean->text, "y\n");
}

// When git cannot be started at all, the system's own error text is passed on after "git merge: ",
// and there is no exit status to report.
TEST_F(MergeTest, GitMissingFromPath) {
  test::TempDir empty_bin;
  test::ScopedEnv path("PATH", empty_bin.path().string());
  auto merged = git_merge_bodies(env_, "a\n", "b\n", "c\n");
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().message(), "git merge: No such file or directory");
  EXPECT_TRUE(no_merge_files_left(tmp_.path()));
}

// A stand-in `git` that records the paths it was given and what it read through them, and ends
// the way the test asks.
class FakeGit {
 public:
  explicit FakeGit(const std::string& ending) {
    const auto script = bin_ / "git";
    std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                          << "for f in \"$9\" \"${10}\" \"${11}\"; do echo \"$f\"; cat \"$f\"; echo; done > "
                          << (bin_ / "seen").string() << "\n"
                          << "printf 'partial output'\n" << ending << "\n";
    // A new file is not executable, so without this the shell script could not be started as git.
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string bin() const { return bin_.path().string(); }
  std::string seen() const { return test::read_file(bin_ / "seen"); }

 private:
  test::TempDir bin_;
};

// Each ending comes with partial output, which must not be passed off as a merged text. A process
// killed by a signal has no exit code and is reported as -1. The error text "fatal: bad" does not
// appear in the message here, unlike in the next test.
TEST_F(MergeTest, StatusesOutsideConflictCountsAreFailures) {
  struct Case {
    const char* name;
    ProcessOutput ending;
    const char* message;
  };
  const Case cases[] = {
      {"fatal", {128, std::nullopt, "partial output", "fatal: bad\n"}, "git merge-file exit 128"},
      {"255", {255, std::nullopt, "partial output", ""}, "git merge-file exit 255"},
      {"killed", {std::nullopt, 9, "partial output", ""}, "git merge-file exit -1"},
  };
  for (const auto& c : cases) {
    env_.stand_in_for("git", [&](const auto&, const auto&) { return c.ending; });
    auto merged = git_merge_bodies(env_, "a\n", "b\n", "c\n");
    ASSERT_FALSE(merged) << c.name;
    EXPECT_EQ(merged.error().message(), c.message);
    EXPECT_TRUE(no_merge_files_left(tmp_.path())) << c.name;
  }
  // One start per case shows that a failed merge is not tried again.
  EXPECT_EQ(env_.started(), std::vector<std::string>(3, "git"));
}

TEST_F(MergeTest, TheImportsRunCarriesGitsErrorText) {
  env_.stand_in_for("git", [](const auto&, const auto&) {
    return ProcessOutput{129, std::nullopt, "partial output", "fatal: bad\n"};
  });
  // The flag at the end adds what git wrote to its error stream, unaltered, so the message ends
  // with git's own line feed.
  auto merged = run_git_merge_file(env_, {.current = {"b", "vault (your edits)"},
                                          .base = {"a", "baseline (at export)"},
                                          .other = {"c", "agent (Claude)"},
                                          .error_text_in_failure = true});
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().message(), "git merge-file exit 129: fatal: bad\n");
  EXPECT_TRUE(no_merge_files_left(tmp_.path()));
}

// The three texts reach git as files in memory under /proc/self/fd, in the order ours, base,
// theirs; nothing is written below TMPDIR for them.
TEST_F(MergeTest, TheInputsLiveOnlyInMemory) {
  // Ending with status 0 makes the script's partial output count as a clean merge, so it comes
  // back as the merged text.
  FakeGit git("exit 0");
  test::ScopedEnv path("PATH", git.bin());
  auto merged = git_merge_bodies(env_, "base text", "our text", "their text");
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->text, "partial output");
  const std::string seen = git.seen();
  std::istringstream lines(seen);
  std::string line;
  std::vector<std::string> paths, texts;
  // Sorts the lines by turns: while both lists are equally long the next line is a path, otherwise
  // it is the text for the last path. This works because none of the three texts contains a line
  // feed.
  while (std::getline(lines, line)) {
    (paths.size() == texts.size() ? paths : texts).push_back(line);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"our text", "base text", "their text"})) << seen;
  ASSERT_EQ(paths.size(), 3u) << seen;
  // In such a path, self is whichever process opens it. The descriptors must therefore be
  // inherited by git, and here by the cat that the script starts.
  for (const auto& p : paths) EXPECT_TRUE(p.starts_with("/proc/self/fd/")) << p;
  for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) {
    EXPECT_TRUE(entry.path().string().starts_with(git.bin())) << "left below TMPDIR: " << entry.path();
  }
}

}  // namespace
}  // namespace quorvel::exchange
