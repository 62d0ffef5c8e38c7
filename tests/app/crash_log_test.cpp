/*
 * Checks the crash log from the text of one entry up to a process dying of an uncaught exception.
 * Most tests set a hook of their own, install the logging hook over it, report panics and then
 * read "crash.log" back from a temporary folder. The panic hook outlives a single test, so the
 * fixture puts back the one it found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/crash_log.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

using test::read_file;

// Missing text ends the entry after the column without a colon. Empty text still counts as text,
// so the last case expects the colon and a blank second line.
TEST(CrashEntry, HasOneOrTwoLinesByWhetherThePanicCarriesText) {
  struct Case {
    std::int64_t seconds;
    ipc::PanicInfo info;
    std::string entry;
  };
  const std::vector<Case> cases = {
      {1700000000, {"src/notes/save.cpp", 42, 7, "index out of range"},
       "[1700000000] PANIC: panicked at src/notes/save.cpp:42:7:\nindex out of range\n"},
      {5, {"a.cpp", 1, 2, std::nullopt}, "[5] PANIC: panicked at a.cpp:1:2\n"},
      {0, {"a.cpp", 1, 2, "two\nlines"}, "[0] PANIC: panicked at a.cpp:1:2:\ntwo\nlines\n"},
      {9, {"a.cpp", 3, 4, ""}, "[9] PANIC: panicked at a.cpp:3:4:\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_crash_entry(c.seconds, c.info), c.entry);
}

TEST(CrashEntry, SecondsAreTheWallClock) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The two clock readings happen at different moments, so a second boundary may fall between
  // them.
  EXPECT_NEAR(static_cast<double>(crash_seconds()), static_cast<double>(now), 2.0);
}

class CrashLogTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ipc::take_panic_hook(); }
  // The hooks set by the tests capture locals by reference and log into `dir`, so they must be
  // replaced before later code can report a panic.
  void TearDown() override { ipc::set_panic_hook(saved_); }

  test::TempDir dir;
  ipc::PanicHook saved_;
};

TEST_F(CrashLogTest, HookAppendsPrivatelyThenRunsThePreviousBehaviour) {
  int previous_calls = 0;
  // Set before install_panic_hook, which takes the hook it finds as the previous behaviour to run
  // after logging.
  ipc::set_panic_hook([&](const ipc::PanicInfo&) { ++previous_calls; });
  // Neither level exists yet, so the installation has to create both.
  auto folder = dir / "data" / "logs";
  install_panic_hook(folder);

  ipc::report_panic({"x.cpp", 10, 3, "first"});
  ipc::report_panic({"y.cpp", 11, 4, std::nullopt});

  std::regex entries(R"(\[\d+\] PANIC: panicked at x\.cpp:10:3:\nfirst\n\[\d+\] PANIC: panicked at y\.cpp:11:4\n)");
  // regex_match must cover the whole file, which also proves the order of the entries and that
  // nothing else was written.
  EXPECT_TRUE(std::regex_match(read_file(folder / "crash.log"), entries)) << read_file(folder / "crash.log");
  EXPECT_EQ(previous_calls, 2);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder / "crash.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CrashLogTest, ConcurrentPanicsLeaveWholeEntries) {
  ipc::set_panic_hook([](const ipc::PanicInfo&) {});
  install_panic_hook(dir.path());
  // Long and without a line break: each entry is exactly two lines, and mixed writes would show up
  // as a broken header or message.
  const std::string long_message(3000, 'm');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) ipc::report_panic({"t" + std::to_string(t) + ".cpp", 1, 1, long_message});
    });
  }
  for (auto& thread : threads) thread.join();

  std::string log = read_file(dir / "crash.log");
  std::istringstream lines(log);
  std::string header;
  std::string message;
  int count = 0;
  std::regex header_form(R"(\[\d+\] PANIC: panicked at t[0-7]\.cpp:1:1:)");
  while (std::getline(lines, header)) {
    ASSERT_TRUE(std::regex_match(header, header_form)) << "entry " << count;
    ASSERT_TRUE(std::getline(lines, message));
    ASSERT_EQ(message, long_message) << "entry " << count;
    ++count;
  }
  // 8 threads with 50 reports each.
  EXPECT_EQ(count, 400);
}

TEST_F(CrashLogTest, DeletedFolderLosesEntriesButNotThePreviousBehaviour) {
  int previous_calls = 0;
  ipc::set_panic_hook([&](const ipc::PanicInfo&) { ++previous_calls; });
  auto folder = dir / "logs";
  install_panic_hook(folder);
  // Removed after the installation, so each later attempt to open the log fails; the report must
  // neither recreate the folder nor skip the previous hook.
  std::filesystem::remove_all(folder);

  ipc::report_panic({"x.cpp", 1, 1, "lost"});

  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(previous_calls, 1);
}

TEST(CrashLogDeathTest, UncaughtExceptionOnAnyThreadIsLoggedBeforeTheProcessEnds) {
  // Forked, so the child writes into the folder made here; no other thread runs at this point.
  GTEST_FLAG_SET(death_test_style, "fast");
  test::TempDir dir;
  // The hook is installed in the forked child, so this process keeps its own and needs no fixture.
  // The exception leaves the thread's function, which ends the child through std::terminate; the
  // pattern is matched against the child's standard error.
  EXPECT_DEATH(
      {
        install_panic_hook(dir.path());
        std::thread([] { throw std::runtime_error("worker gave up"); }).join();
      },
      "worker gave up");
  std::string log = read_file(dir / "crash.log");
  // The location is left open, and the check below pins the text after it.
  EXPECT_TRUE(log.find("] PANIC: panicked at ") != std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(":\nworker gave up\n")) << log;
}

}  // namespace
}  // namespace quorvel::app
