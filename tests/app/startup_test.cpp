// The installed program started as a user would, under a private X server or none.
#include <gtest/gtest.h>

#include "child_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

std::map<std::string, std::string> environment(const TempDir& home, const Xvfb* xvfb) {
  const std::string data = (home / "data").string();
  if (xvfb != nullptr) return xvfb->environment(data);
  return {{"DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", ""}, {"WAYLAND_DISPLAY", ""}, {"XDG_DATA_HOME", data}};
}

// The set-up step makes the crash-log folder first; a moment later the rest of it is done too.
bool wait_until_set_up(const TempDir& home, ChildProcess& app) {
  auto logs = home / "data/com.quorvel.desktop/logs";
  for (int i = 0; i < 300 && !std::filesystem::exists(logs); ++i) {
    if (app.wait(100ms)) return false;
  }
  std::this_thread::sleep_for(1s);
  return std::filesystem::exists(logs) && !app.wait(0ms);
}

TEST(Startup, WithoutADisplayExitsWith101) {
  TempDir home;
  ChildProcess app({QUORVEL_APP_BINARY}, environment(home, nullptr));
  ASSERT_TRUE(app.started());
  EXPECT_EQ(app.wait(30s), 101);
  EXPECT_NE(app.read_all_stderr(1s).find("display"), std::string::npos);
}

TEST(Startup, SecondLaunchOnlyBringsTheFirstForwardAndAHeldChordIsReported) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  TempDir home;
  // Both launches must find each other through the display's session bus.
  auto env = environment(home, &xvfb);
  ChildProcess first({QUORVEL_APP_BINARY}, env);
  ASSERT_TRUE(wait_until_set_up(home, first)) << first.read_all_stderr(1s);

  ChildProcess again({QUORVEL_APP_BINARY, "quorvel://note/anything"}, env);
  EXPECT_EQ(again.wait(20s), 0);
  EXPECT_FALSE(first.wait(0ms).has_value());

  // A separate program (the test build runs as its own instance) finds the chord taken.
  TempDir other_home;
  ChildProcess holder_taken({QUORVEL_AUTOMATION_BINARY, "--automation"}, environment(other_home, &xvfb));
  EXPECT_TRUE(wait_until_set_up(other_home, holder_taken));
  // The shortcut is registered last in the set-up; a loaded machine may take a while to get there.
  holder_taken.wait_for_stderr("global shortcut register failed: ", 60s);
  holder_taken.terminate();
  holder_taken.wait(10s);
  first.terminate();
  first.wait(10s);

  std::string taken_errors = holder_taken.read_all_stderr(1s);
  EXPECT_NE(taken_errors.find("global shortcut register failed: "), std::string::npos) << taken_errors;
  EXPECT_EQ(taken_errors.find("Binding '"), std::string::npos) << taken_errors;
  EXPECT_EQ(first.read_all_stderr(1s).find("global shortcut register failed"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(home / "data/com.quorvel.desktop/logs"));
}

TEST(Startup, QuitFromTheTrayEndsWithStatusZero) {
  Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty());
  TempDir home;
  ChildProcess app({QUORVEL_AUTOMATION_BINARY, "--test-hooks"}, environment(home, &xvfb));
  ASSERT_TRUE(wait_until_set_up(home, app)) << app.read_all_stderr(1s);
  ::kill(app.pid(), SIGUSR1);
  EXPECT_EQ(app.wait(20s), 0);
}

}  // namespace
}  // namespace quorvel::test
