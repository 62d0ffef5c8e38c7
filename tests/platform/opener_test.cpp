/*
 * Launches a fake xdg-open through a replaced PATH and checks what it received, then checks the
 * error when PATH holds no such program. The script answers through a file that the test polls for
 * up to 20 seconds.
 */
#include "platform/opener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

namespace quorvel::platform {
namespace {

using namespace std::chrono_literals;

// PATH is pointed at a folder of the test's own for the duration of one call.
class OpenerTest : public ::testing::Test {
 protected:
  std::expected<void, std::string> open_with_path(const std::string& target) {
    // Copied into a string first, because setenv may invalidate the pointer that getenv returned.
    const std::string old_path = std::getenv("PATH");
    setenv("PATH", dir_.path().c_str(), 1);
    auto started = open_with_system(target);
    setenv("PATH", old_path.c_str(), 1);
    return started;
  }
  test::TempDir dir_;
};

TEST_F(OpenerTest, StartsXdgOpenWithExactlyOneArgumentAndNoShell) {
  const auto opener = dir_ / "xdg-open";
  const auto seen_file = dir_ / "seen";
  // The script renames its finished file into place, so a poll that finds "seen" finds the whole
  // line. It calls mv by full path because PATH holds only the test's folder.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " << (dir_ / "seen.tmp").string() << "\n/bin/mv "
                        << (dir_ / "seen.tmp").string() << " " << seen_file.string() << "\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const std::string target = "/tmp/a folder; rm -rf x $(echo no)";
  auto started = open_with_path(target);
  ASSERT_TRUE(started) << started.error();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(seen_file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string seen;
  std::getline(std::ifstream(seen_file), seen);
  EXPECT_EQ(seen, "1|" + target);
}

TEST_F(OpenerTest, WithoutXdgOpenTheErrorIsTheSystemsText) {
  auto started = open_with_path("/tmp");
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory");
}

}  // namespace
}  // namespace quorvel::platform
