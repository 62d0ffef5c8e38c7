// The installed program started as a user would, under a private X server or none.
#include <gtest/gtest.h>

#include "child_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

std::map<std::string, std::string> environment(const TempDir& home, const std::string& display) {
  return {{"DISPLAY", display},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"DBUS_SESSION_BUS_ADDRESS", ""},
          {"WAYLAND_DISPLAY", ""}};
}

TEST(Startup, WithoutADisplayExitsWith101) {
  TempDir home;
  ChildProcess app({QUORVEL_APP_BINARY}, environment(home, ""));
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.wait(30s), 101);
  EXPECT_NE(app.read_all_stderr(1s).find("display"), std::string::npos);
}

TEST(Startup, SecondLaunchOnlyBringsTheFirstForwardAndAHeldChordIsReported) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  TempDir home;
  // Both launches must find each other through one session bus, autolaunched for this display.
  auto env = environment(home, xvfb.display());
  ChildProcess first({QUORVEL_APP_BINARY}, env);
  std::this_thread::sleep_for(3s);
  ASSERT_FALSE(first.wait(0ms).has_value()) << first.read_all_stderr(1s);

  ChildProcess again({QUORVEL_APP_BINARY, "quorvel://note/anything"}, env);
  EXPECT_EQ(again.wait(20s), 0);
  EXPECT_FALSE(first.wait(0ms).has_value());

  // A separate program (the test build runs as its own instance) finds the chord taken.
  ChildProcess holder_taken({QUORVEL_AUTOMATION_BINARY, "--automation"}, env);
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(holder_taken.wait(0ms).has_value());
  holder_taken.terminate();
  holder_taken.wait(10s);
  first.terminate();
  first.wait(10s);

  std::string taken_errors = holder_taken.read_all_stderr(1s);
  EXPECT_NE(taken_errors.find("global shortcut register failed: "), std::string::npos) << taken_errors;
  EXPECT_EQ(first.read_all_stderr(1s).find("global shortcut register failed"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(home / "data/com.quorvel.desktop/logs"));
}

}  // namespace
}  // namespace quorvel::test
