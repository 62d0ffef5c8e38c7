/*
 * Copies bytes into an anonymous memory file and ties its descriptor to one owning object, which
 * passes it on when moved.
 */
#include "common/memory_file.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

namespace quorvel {

std::expected<MemoryFile, std::error_code> MemoryFile::holding(const std::string& name, std::string_view bytes) {
  const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  // From here the object owns the descriptor, so the error return below closes it too.
  MemoryFile file(fd);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return file;
}

// Leaving -1 behind keeps the source's destructor from closing the descriptor now held here.
MemoryFile::MemoryFile(MemoryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string MemoryFile::path() const { return fmt::format("/proc/self/fd/{}", fd_); }

}  // namespace quorvel
