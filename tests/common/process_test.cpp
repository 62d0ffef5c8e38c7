/*
 * Starts real programs to check how a failed launch, captured output and the child's way of ending
 * are reported.
 */
#include "common/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace quorvel {
namespace {

TEST(Process, AMissingProgramIsTheSystemsMessage) {
  auto started = start_detached("/nonexistent/quorvel-no-such-program", {"x"});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory");
  auto ran = run_and_wait("/nonexistent/quorvel-no-such-program", {});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "No such file or directory");
}

TEST(Process, RunAndWaitCollectsBothStreamsAndTheStatus) {
  // 200000 bytes are more than a Linux pipe holds by default (65536), so a parent that waited for
  // the exit before draining the output would hang.
  auto ran = run_and_wait("sh", {"-c", "head -c 200000 /dev/zero | tr '\\0' o; echo err >&2; exit 7"});
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->standard_output.size(), 200000u);
  EXPECT_EQ(ran->standard_error, "err\n");
  EXPECT_EQ(ran->exit_code, 7);
  EXPECT_EQ(ran->stop_signal, std::nullopt);

  // The shell kills itself, so there is a signal number and no exit code.
  auto killed = run_and_wait("sh", {"-c", "kill -9 $$"});
  ASSERT_TRUE(killed) << killed.error();
  EXPECT_EQ(killed->exit_code, std::nullopt);
  EXPECT_EQ(killed->stop_signal, 9);
}

}  // namespace
}  // namespace quorvel
