/*
 * Opens or creates the lock file, then takes an exclusive flock that lasts as long as the
 * descriptor.
 */
#include "common/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvel {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<FileLock, std::error_code> FileLock::take(const std::filesystem::path& file, Wait wait) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_error());
  // Owns the descriptor from here on, so every later error return closes it.
  FileLock lock(fd);
  // The mode given to open applies only to a new file; this also narrows an existing one.
  if (::fchmod(fd, 0600) != 0) return std::unexpected(last_error());
  const int operation = LOCK_EX | (wait == Wait::No ? LOCK_NB : 0);
  while (::flock(fd, operation) != 0) {
    // A signal interrupted the wait, so try again.
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::unexpected(last_error());
  }
  return lock;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvel
