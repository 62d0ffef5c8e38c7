#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/fake_env.hpp"
#include "support/ok.hpp"
#include "support/temp_dir.hpp"
#include "vault/vault_service.hpp"

namespace quorvel::vault {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 07777;
  return status.st_mode & 07777;
}

// Sets the process umask for one test and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// The vault's folders, its database files and the registry are for this user's eyes only,
// whatever umask the application was started with.
TEST(PrivateVaultFiles, FoldersAre0700AndFiles0600UnderAnyUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    ScopedUmask umask(mask);
    test::TempDir dir;
    const vaults::Paths paths{dir / "data", test::system_clock_env()};
    const auto entry = test::ok(vaults_create_local(paths, "Home"));
    AppState state;
    ASSERT_TRUE(unlock_with_passphrase(paths, state, entry.id, "pass"));

    const fs::path folder = test::ok(vaults::Paths(paths).vault_dir(entry.id));
    for (const fs::path& made : {paths.data_dir, paths.vaults_dir(), folder}) {
      EXPECT_EQ(mode_of(made), 0700u) << made;
    }
    ASSERT_TRUE(fs::exists(folder / "vault.sqlite-wal"));
    for (const char* name : {"vault.sqlite", "vault.sqlite-wal", "vault.sqlite-shm", "vault.lock"}) {
      EXPECT_EQ(mode_of(folder / name), 0600u) << name;
    }
    EXPECT_EQ(mode_of(paths.registry()), 0600u);
    EXPECT_EQ(mode_of(paths.data_dir / "vaults.json.lock"), 0600u);
  }
}

// Files an earlier version left open to others are narrowed the next time they are written or
// the vault is opened.
TEST(PrivateVaultFiles, FilesLeftReadableByOthersAreNarrowed) {
  test::TempDir dir;
  const vaults::Paths paths{dir / "data", test::system_clock_env()};
  const auto entry = test::ok(vaults_create_local(paths, "Home"));
  const fs::path folder = test::ok(vaults::Paths(paths).vault_dir(entry.id));
  {
    AppState state;
    ASSERT_TRUE(unlock_with_passphrase(paths, state, entry.id, "pass"));
  }
  for (const fs::path& file :
       {paths.registry(), folder / "vault.sqlite", folder / "vault.sqlite-wal"}) {
    if (fs::exists(file)) fs::permissions(file, fs::perms(0644));
  }
  AppState state;
  ASSERT_TRUE(unlock_with_passphrase(paths, state, entry.id, "pass"));
  EXPECT_EQ(mode_of(folder / "vault.sqlite"), 0600u);
  if (fs::exists(folder / "vault.sqlite-wal")) {
    EXPECT_EQ(mode_of(folder / "vault.sqlite-wal"), 0600u);
  }
  // Opening marks the vault as opened in the registry, which rewrites it.
  EXPECT_EQ(mode_of(paths.registry()), 0600u);
}

}  // namespace
}  // namespace quorvel::vault
