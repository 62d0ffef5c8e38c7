#include "exchange/folder_walk.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "exchange/folder_import.hpp"
#include "exchange_support.hpp"
#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "support/deep_folder.hpp"
#include "support/ok.hpp"
#include "support/scoped_env.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::exchange {
namespace {

namespace fs = std::filesystem;

// The files a walk hands out, as "<folder path>/<name>".
struct Seen {
  std::vector<std::string> files;
  std::function<void(const std::string& place)> on_file = [](const std::string&) {};

  FolderWalkVisitor visitor() {
    return {
        .enter = [](std::string_view name) { return !name.starts_with("."); },
        .file = [this](int, const std::vector<std::string>& components,
                       const std::string& name) -> CmdResult<void> {
          std::string place;
          for (const auto& component : components) place += component + "/";
          place += name;
          files.push_back(place);
          on_file(place);
          return {};
        },
    };
  }
};

int open_folder(const fs::path& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::multiset<std::string> walk(const fs::path& top, Seen& seen) {
  const int root = open_folder(top);
  EXPECT_GE(root, 0);
  auto done = walk_folder_tree(root, seen.visitor());
  ::close(root);
  EXPECT_TRUE(done) << done.error().message();
  return {seen.files.begin(), seen.files.end()};
}

TEST(FolderWalk, EveryFileOnceNoLinkFollowedHiddenFoldersLeftOut) {
  test::TempDir outside;
  test::write_text(outside / "secret.md", "x");
  test::TempDir dir;
  test::write_text(dir / "top.md", "x");
  test::write_text(dir / "a" / "one.md", "x");
  test::write_text(dir / "a" / "b" / "two.md", "x");
  test::write_text(dir / "a" / "c" / "three.md", "x");
  test::write_text(dir / "z" / "four.md", "x");
  test::write_text(dir / ".hidden" / "five.md", "x");
  fs::create_directories(dir / "empty");
  fs::create_symlink(outside.path(), dir / "a" / "b" / "out");
  fs::create_symlink("..", dir / "a" / "up");
  fs::create_symlink(outside / "secret.md", dir / "z" / "linked.md");
  ::mkfifo((dir / "pipe.md").c_str(), 0600);

  Seen seen;
  EXPECT_EQ(walk(dir.path(), seen), (std::multiset<std::string>{"top.md", "a/one.md", "a/b/two.md",
                                                                "a/c/three.md", "z/four.md"}));
}

// A folder moved out of the tree while the walk is below it: the way back up through ".." no
// longer leads to the folder listed before, so the walk finds that one again from the top and
// goes on with what was left in it.
TEST(FolderWalk, AFolderMovedAwayDuringTheWalkIsFoundAgainFromTheTop) {
  test::TempDir outside;
  test::TempDir dir;
  test::write_text(dir / "a" / "b" / "c" / "deep.md", "x");
  test::write_text(dir / "a" / "b" / "sibling" / "kept.md", "x");
  test::write_text(dir / "a" / "after" / "later.md", "x");
  test::write_text(dir / "a" / "b" / "c" / "d" / "deeper.md", "x");

  Seen seen;
  bool moved = false;
  seen.on_file = [&](const std::string& place) {
    if (place.ends_with("deep.md") && !moved) {
      fs::rename(dir / "a" / "b", outside / "b");
      moved = true;
    }
  };
  const auto files = walk(dir.path(), seen);
  ASSERT_TRUE(moved);
  // Whatever the listing order, the folders of `a` outside the moved one are all walked once.
  EXPECT_EQ(files.count("a/after/later.md"), 1u);
  EXPECT_EQ(files.count("a/b/c/deep.md"), 1u);
  for (const auto& file : files) EXPECT_EQ(files.count(file), 1u) << file;
}

// Imports below run against a real vault.
class DeepFolderImport : public test::VaultFixture {
 protected:
  // The depth of a vault folder: how many folders lead down to it from the top.
  static int depth_of(const std::string& folder_id) {
    std::map<std::string, std::optional<std::string>> parents;
    for (const auto& folder : test::ok(notes::list_folders(*state_)))
      parents[folder.id] = folder.parent_id;
    int depth = 0;
    for (std::optional<std::string> at = folder_id; at; at = parents.at(*at)) ++depth;
    return depth;
  }

  test::TempDir tmp_;
  test::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().string()};
};

TEST_F(DeepFolderImport, TwoThousandLevelsWithFewDescriptorsAndNoLinkFollowed) {
  constexpr int kDepth = 2000;
  test::TempDir outside;
  test::write_text(outside / "secret.md", "---\ntitle: Secret\n---\n\nnot yours");
  test::TempDir dir;
  test::make_deep_folder(dir.path(), kDepth, "d", [&](int fd, int level) {
    if (level % 500 == 0) {
      test::write_file_at(
          fd, "level.md",
          "---\ntitle: Level " + std::to_string(level) + "\n---\n\nat " + std::to_string(level));
      ASSERT_EQ(::symlinkat(outside.path().c_str(), fd, "escape"), 0);
      ASSERT_EQ(::symlinkat((outside / "secret.md").c_str(), fd, "secret.md"), 0);
    }
  });

  // A walk holding a descriptor per level would run out far above the bottom.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 128);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  auto summary = import_vault_from_dir(*state_, dir.path().string());
  ::setrlimit(RLIMIT_NOFILE, &before);
  test::flatten_deep_folder(dir.path(), "d");

  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->created_notes, 4u);
  std::set<int> levels;
  for (const auto& listed : test::ok(notes::list_notes(*state_, std::nullopt))) {
    ASSERT_NE(listed.title, "Secret");
    const auto full = test::ok(notes::load_note(*state_, listed.id));
    ASSERT_TRUE(full.folder_id);
    levels.insert(depth_of(*full.folder_id));
  }
  EXPECT_EQ(levels, (std::set<int>{500, 1000, 1500, 2000}));
}

}  // namespace
}  // namespace quorvel::exchange
