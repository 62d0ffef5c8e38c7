/*
 * Makes and recognises the names of temporary write files, and deletes those left in a folder. The
 * generator and the check share one prefix, suffix and UUID length, so the form of the name has to
 * change in both at once: remove_stale_writes deletes only names that is_write_name accepts.
 */
#include "exchange/stale_writes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "common/uuid.hpp"

namespace quorvel::exchange {
namespace {

constexpr std::string_view kPrefix = ".qvl-write-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kUuidLength = 36;

}  // namespace

std::string new_write_name() { return std::string(kPrefix) + new_uuid() + std::string(kSuffix); }

bool is_write_name(std::string_view name) {
  if (name.size() != kPrefix.size() + kUuidLength + kSuffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  // Upper-case hex digits are refused.
  for (const char c : name.substr(kPrefix.size(), kUuidLength)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  }
  return true;
}

void remove_stale_writes(int folder) {
  // closedir also closes the descriptor behind the listing, so it gets a duplicate and the
  // caller's `folder` stays open.
  const int listing_fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
  // Collected first: removing entries while the listing runs may make it skip others.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_write_name(entry->d_name)) stale.emplace_back(entry->d_name);
  }
  for (const auto& name : stale) {
    struct stat status {};
    // Looks at the entry itself, not at a link's target, so a symbolic link or directory with such
    // a name stays.
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
      ::unlinkat(folder, name.c_str(), 0);
    }
  }
}

}  // namespace quorvel::exchange
