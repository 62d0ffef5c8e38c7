/*
 * Checks how the data and log folders are chosen from an environment passed in as a value, so the
 * cases need not change the process's own variables. Each test walks a table of environments and
 * expected paths.
 */
#include "platform/app_dirs.hpp"

#include <gtest/gtest.h>

namespace quorvel::platform {
namespace {

TEST(AppDirs, DataFolderFollowsTheXdgRules) {
  struct Case {
    FolderEnvironment env;
    std::string expected;  // empty: no folder
  };
  const Case cases[] = {
      {{"/data", "/home/u", {}}, "/data/com.quorvel.desktop"},
      {{"/data/", "/home/u", {}}, "/data/com.quorvel.desktop"},
      {{std::nullopt, "/home/u", {}}, "/home/u/.local/share/com.quorvel.desktop"},
      {{"", "/home/u", {}}, "/home/u/.local/share/com.quorvel.desktop"},
      // A relative XDG_DATA_HOME is invalid and ignored, never resolved against the working folder.
      {{"relative/data", "/home/u", {}}, "/home/u/.local/share/com.quorvel.desktop"},
      {{std::nullopt, std::nullopt, {}}, ""},
      {{std::nullopt, "", {}}, ""},
      {{"relative", "also-relative", {}}, ""},
  };
  for (const auto& c : cases) {
    auto dir = data_dir(c.env);
    if (c.expected.empty()) {
      // Streamed operands are evaluated only on failure, that is when dir holds a path, so the
      // dereference is valid.
      EXPECT_FALSE(dir) << *dir;
    } else {
      ASSERT_TRUE(dir) << c.expected;
      EXPECT_EQ(dir->lexically_normal(), std::filesystem::path(c.expected));
    }
  }
}

TEST(AppDirs, LogFolderFollowsTheDataFolderOrFallsBackToTheTemporaryFolder) {
  struct Case {
    FolderEnvironment env;
    std::string folder;
  };
  // With no usable data folder the third field gives "/t/quorvel-logs", and when that is unset too
  // the result is "/tmp/quorvel-logs", so a log folder is found in each case.
  const std::vector<Case> cases = {
      {{"/x/data", "/home/u", "/t"}, "/x/data/com.quorvel.desktop/logs"},
      {{std::nullopt, "/home/u", "/t"}, "/home/u/.local/share/com.quorvel.desktop/logs"},
      {{"relative", "/home/u", "/t"}, "/home/u/.local/share/com.quorvel.desktop/logs"},
      {{std::nullopt, std::nullopt, "/t"}, "/t/quorvel-logs"},
      {{std::nullopt, std::nullopt, std::nullopt}, "/tmp/quorvel-logs"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_dir(c.env).string(), c.folder);
}

}  // namespace
}  // namespace quorvel::platform
