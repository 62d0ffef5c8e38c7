#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace quorvel {

// An advisory lock (flock) on a file, created for this user alone (0600) when missing, held until
// the object dies. Two openings of the file conflict even within one process; the system drops
// the lock of a process that ends, however it ends.
class FileLock {
 public:
  enum class Wait { UntilFree, No };

  // With Wait::No, a lock held elsewhere fails with std::errc::resource_unavailable_try_again.
  static std::expected<FileLock, std::error_code> take(const std::filesystem::path& file, Wait wait);

  FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace quorvel
