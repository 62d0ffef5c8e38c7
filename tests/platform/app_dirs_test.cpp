#include "platform/app_dirs.hpp"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(AppDirs, FollowsTheXdgRules) {
  struct Case {
    const char* xdg_data_home;
    const char* home;
    std::string expected;  // empty: no directory
  };
  const Case cases[] = {
      {"/data", "/home/u", "/data/com.quorvel.desktop"},
      {"/data/", "/home/u", "/data/com.quorvel.desktop"},
      {nullptr, "/home/u", "/home/u/.local/share/com.quorvel.desktop"},
      {"", "/home/u", "/home/u/.local/share/com.quorvel.desktop"},
      // A relative XDG_DATA_HOME is invalid and ignored, never resolved against the working folder.
      {"relative/data", "/home/u", "/home/u/.local/share/com.quorvel.desktop"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"relative", "also-relative", ""},
  };
  for (const auto& c : cases) {
    auto dir = detail::app_data_dir_from(c.xdg_data_home, c.home);
    if (c.expected.empty()) {
      ASSERT_FALSE(dir) << *dir;
      EXPECT_EQ(dir.error().message(),
                "no application data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
    } else {
      ASSERT_TRUE(dir);
      EXPECT_EQ(dir->lexically_normal(), std::filesystem::path(c.expected));
    }
  }
}

}  // namespace
}  // namespace quorvel::platform
