/*
 * Drives region capture with shell scripts in place of the desktop's program and checks the image,
 * the error texts and the cleanup. A script built by the fixture records the output path and the
 * mode of its folder, then runs the body the test supplies; the test reads those records once
 * capture_region has returned. The last test goes through SystemEnv instead, which looks its
 * program up on PATH.
 */
#include "platform/screen_capture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system_env.hpp"
#include "support/fake_env.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::platform {
namespace {

// A stand-in capture program: a script that behaves as the test asks and records where it was
// told to write. It runs as a real program, started through the Env.
class ScreenCapture : public ::testing::Test {
 protected:
  // Each call rewrites the same capture.sh, so a returned tool is good only until the next call.
  // No arguments of its own are given, which makes the output path $1.
  ScreenshotTool tool(const std::string& body) {
    const auto script = dir_ / "capture.sh";
    // The folder's mode is recorded before the body runs, because the folder is gone once
    // capture_region returns.
    std::ofstream(script) << "#!/bin/sh\nout=\"$1\"\necho \"$out\" > " << (dir_ / "seen").string()
                          << "\nls -ld \"$(dirname \"$out\")\" > " << (dir_ / "mode").string()
                          << "\n" << body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return {script.string(), {}};
  }
  std::string seen_path() {
    std::ifstream in(dir_ / "seen");
    std::string path;
    std::getline(in, path);
    return path;
  }
  test::TempDir dir_;
  test::FakeEnv env_;
};

TEST_F(ScreenCapture, ReturnsTheImageAndLeavesNothingBehind) {
  auto shot = capture_region(env_, tool("printf 'PNG\\0DATA' > \"$out\""));
  ASSERT_TRUE(shot) << shot.error();
  ASSERT_TRUE(*shot);
  // The explicit length of 8 keeps the NUL inside the data; built from the literal alone, the
  // string would end after "PNG".
  EXPECT_EQ(**shot, std::string("PNG\0DATA", 8));
  EXPECT_EQ(env_.started(), std::vector<std::string>{(dir_ / "capture.sh").string()});
  const auto path = seen_path();
  EXPECT_NE(path.find("quorvel-shot-"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
  std::ifstream mode(dir_ / "mode");
  std::string permissions;
  mode >> permissions;
  EXPECT_EQ(permissions, "drwx------");
}

TEST_F(ScreenCapture, CancelFailureAndMissingProgram) {
  // Exit status 1 with no file written counts as a cancel: a success that holds no image.
  auto cancelled = capture_region(env_, tool("exit 1"));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(*cancelled);

  // The text from stderr is trimmed before it joins the message, and the partly written file must
  // still be deleted.
  auto failed = capture_region(env_, tool("printf x > \"$out\"; echo '  no display  ' >&2; exit 3"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "screenshot failed (exit status 3): no display");
  EXPECT_FALSE(std::filesystem::exists(seen_path()));

  // $$ is the script's own shell, so the program dies by a signal and has no exit status to
  // report.
  auto killed = capture_region(env_, tool("printf x > \"$out\"; kill -9 $$"));
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error(), "screenshot failed (stopped by signal 9)");

  auto missing = capture_region(env_, ScreenshotTool{(dir_ / "no-such-program").string(), {}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "screenshot could not start: No such file or directory");
  EXPECT_EQ(capture_region(env_, std::nullopt).error(),
            "screenshot could not start: no region-capture program (gnome-screenshot or maim) found");

  // Set last, since the captures above need their private folder.
  env_.fail_private_dirs_with("No space left on device");
  EXPECT_EQ(capture_region(env_, tool("printf x > \"$out\"")).error(),
            "screenshot could not start: No space left on device");
}

// The system's capture takes the desktop's program from PATH, gnome-screenshot before maim, with
// its interactive-region arguments before the output path.
TEST_F(ScreenCapture, TheSystemUsesTheDesktopsProgram) {
  // Both programs exist at first, so the result shows which is preferred; each writes its own name
  // as the image.
  for (const char* name : {"maim", "gnome-screenshot"}) {
    const auto program = dir_ / name;
    // The empty loop walks the arguments and leaves the last one, the output path, in out,
    // whatever flags come before it.
    std::ofstream(program) << "#!/bin/sh\necho \"$0 $*\" > " << (dir_ / (std::string(name) + ".args")).string()
                           << "\nfor out; do :; done\nprintf '" << name << "' > \"$out\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  test::ScopedEnv path("PATH", dir_.path().string() + ":/usr/bin:/bin");
  SystemEnv system;
  auto shot = system.capture_screen_region();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(*shot, std::optional<std::string>("gnome-screenshot"));
  const std::string args = test::read_file(dir_ / "gnome-screenshot.args");
  EXPECT_TRUE(args.starts_with((dir_ / "gnome-screenshot").string() + " -a -f /")) << args;
  EXPECT_NE(args.find("/quorvel-shot-"), std::string::npos) << args;

  std::filesystem::remove(dir_ / "gnome-screenshot");
  shot = system.capture_screen_region();
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(*shot, std::optional<std::string>("maim"));
  EXPECT_TRUE(test::read_file(dir_ / "maim.args").starts_with((dir_ / "maim").string() + " -s /"));
}

}  // namespace
}  // namespace quorvel::platform
