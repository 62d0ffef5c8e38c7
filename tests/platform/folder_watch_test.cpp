#include "platform/folder_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <latch>
#include <mutex>

#include "support/temp_dir.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

// Collects what a watch reports and lets the test wait for a particular report.
class Seen {
 public:
  FolderChangeHandler handler() {
    return [this](const FolderChange& change) {
      std::lock_guard lock(mutex_);
      changes_.push_back(change);
      changed_.notify_all();
    };
  }
  bool wait_for_path(const std::filesystem::path& path) {
    return wait([&](const FolderChange& change) {
      return std::find(change.paths.begin(), change.paths.end(), path) != change.paths.end();
    });
  }
  bool wait_for_overflow() {
    return wait([](const FolderChange& change) { return change.overflowed; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return changes_.size();
  }

 private:
  template <class Match>
  bool wait(Match match) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return std::any_of(changes_.begin(), changes_.end(), match); });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FolderChange> changes_;
};

void write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

TEST(FolderWatch, NoticesFilesInFoldersMadeBeforeAndAfterItStarted) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "old/deeper");
  Seen seen;
  auto watch = watch_folder(dir.path(), seen.handler());
  ASSERT_TRUE(watch) << watch.error();

  write(dir / "top.md", "a");
  EXPECT_TRUE(seen.wait_for_path(dir / "top.md"));
  write(dir.path() / "old/deeper/note.md", "b");
  EXPECT_TRUE(seen.wait_for_path(dir.path() / "old/deeper/note.md"));

  // The file is written at once, before the new folder can have a watch of its own.
  std::filesystem::create_directories(dir / "new/sub");
  write(dir.path() / "new/sub/fresh.md", "c");
  EXPECT_TRUE(seen.wait_for_path(dir.path() / "new/sub/fresh.md"));
  // And the new folder is watched from then on.
  write(dir.path() / "new/sub/later.md", "d");
  EXPECT_TRUE(seen.wait_for_path(dir.path() / "new/sub/later.md"));

  std::filesystem::rename(dir / "top.md", dir / "renamed.md");
  EXPECT_TRUE(seen.wait_for_path(dir / "renamed.md"));
  std::filesystem::remove(dir / "renamed.md");
  EXPECT_TRUE(seen.wait_for_path(dir / "renamed.md"));
}

TEST(FolderWatch, StopsCleanlyAndReportsNothingAfterwards) {
  test::TempDir dir;
  Seen first;
  auto watch = watch_folder(dir.path(), first.handler());
  ASSERT_TRUE(watch) << watch.error();
  write(dir / "before.md", "a");
  ASSERT_TRUE(first.wait_for_path(dir / "before.md"));
  watch->reset();
  const std::size_t reported = first.count();

  // A second watch seeing a later write shows the write has happened and been delivered; the
  // stopped one must have stayed silent all along.
  Seen second;
  auto other = watch_folder(dir.path(), second.handler());
  ASSERT_TRUE(other) << other.error();
  write(dir / "after.md", "b");
  ASSERT_TRUE(second.wait_for_path(dir / "after.md"));
  EXPECT_EQ(first.count(), reported);
}

TEST(FolderWatch, AMissingFolderIsTheSystemsMessage) {
  test::TempDir dir;
  Seen seen;
  auto watch = watch_folder(dir / "missing", seen.handler());
  ASSERT_FALSE(watch);
  EXPECT_EQ(watch.error(), "No such file or directory");
}

TEST(FolderWatch, AFullQueueIsReportedAsAChangeOfAnything) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  if (!(limit_file >> limit) || limit > 100'000) GTEST_SKIP() << "inotify queue limit unknown or too large";
  test::TempDir dir;
  // The handler holds the watch's thread from its first change on, so nothing reads the queue
  // while it fills.
  std::latch entered(1);
  std::latch filled(1);
  std::once_flag first;
  Seen seen;
  auto record = seen.handler();
  auto watch = watch_folder(dir.path(), [&](const FolderChange& change) {
    std::call_once(first, [&] {
      entered.count_down();
      filled.wait();
    });
    record(change);
  });
  ASSERT_TRUE(watch) << watch.error();
  write(dir / "first.md", "x");
  write(dir / "second.md", "y");
  entered.wait();
  // Alternating files, since the kernel folds an event into an identical one queued just before it.
  for (long i = 0; i <= limit; ++i) {
    std::filesystem::permissions(dir / (i % 2 == 0 ? "first.md" : "second.md"), std::filesystem::perms::owner_all);
  }
  filled.count_down();
  EXPECT_TRUE(seen.wait_for_overflow());
}

}  // namespace
}  // namespace quorvel::platform
