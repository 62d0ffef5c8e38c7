#include "common/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace quorvel {
namespace {

TEST(Process, OpenerGetsExactlyOneArgumentWithoutAShell) {
  test::TempDir dir;
  const auto opener = dir / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " << (dir / "seen").string() << "\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH");
  setenv("PATH", dir.path().c_str(), 1);
  const std::string target = "/tmp/a folder; rm -rf x $(echo no)";
  auto started = open_with_system(target);
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(started) << started.error();
  std::string seen;
  for (int i = 0; i < 100 && seen.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(dir / "seen");
    std::getline(in, seen);
  }
  EXPECT_EQ(seen, "1|" + target);
}

TEST(Process, AMissingProgramIsTheSystemsMessage) {
  auto started = start_detached("/nonexistent/quorvel-no-such-program", {"x"});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory");
  auto ran = run_and_wait("/nonexistent/quorvel-no-such-program", {});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "No such file or directory");
}

TEST(Process, RunAndWaitCollectsBothStreamsAndTheStatus) {
  auto ran = run_and_wait("sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' o; echo err >&2; exit 7"});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->standard_output.size(), 200000u);
  EXPECT_EQ(ran->standard_error, "err\n");
  EXPECT_EQ(ran->exit_code, 7);
}

}  // namespace
}  // namespace quorvel
