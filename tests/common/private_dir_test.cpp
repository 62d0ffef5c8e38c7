/*
 * Checks on the real file system that private directories get mode 0700 and that the temporary
 * kind is deleted with its owner, while the folder helper leaves existing directories as they
 * were.
 */
#include "common/private_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace quorvel {
namespace {

// Keeps only the permission bits, without file type or set-id bits. A path that cannot be read
// gives 0, which matches none of the expected modes.
unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

TEST(PrivateDir, IsOwnerOnlyAndGoesWithEverythingInIt) {
  std::filesystem::path kept;
  {
    auto dir = PrivateDir::create("quorvel-private-test-");
    ASSERT_TRUE(dir) << dir.error();
    kept = dir->path();
    EXPECT_EQ(mode_of(kept), 0700u);
    EXPECT_NE(kept.filename().string().find("quorvel-private-test-"), std::string::npos);
    std::filesystem::create_directories(kept / "inner");
    std::ofstream(kept / "inner" / "file") << "x";
    // Ownership moves while both objects end with this scope, so the path must survive the move
    // and be gone after the scope.
    PrivateDir moved = std::move(*dir);
    EXPECT_EQ(moved.path(), kept);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(PrivateFolder, CreatesMissingParentsOwnerOnlyAndLeavesExistingOnesAlone) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "open");
  std::filesystem::permissions(dir / "open", std::filesystem::perms(0755));
  const auto folder = dir.path() / "open" / "a" / "b";
  // The helper returns an error code, so false here means success.
  EXPECT_FALSE(create_private_folder(folder));
  EXPECT_EQ(mode_of(dir.path() / "open" / "a"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(dir / "open"), 0755u);
  EXPECT_FALSE(create_private_folder(folder));  // existing: fine

  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(create_private_folder(dir / "file"), std::make_error_code(std::errc::not_a_directory));
  EXPECT_EQ(create_private_folder(dir.path() / "file" / "below"), std::make_error_code(std::errc::not_a_directory));
}

}  // namespace
}  // namespace quorvel
