#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvel {

// Bytes held as a file that lives only in memory: a started program handed the descriptor opens
// it as /proc/self/fd/N, and nothing of it ever reaches a disk, so a kill at any moment leaves no
// copy behind. Closed when the object dies.
class MemoryFile {
 public:
  // `name` is only what the system shows for the descriptor (as "/memfd:name").
  static std::expected<MemoryFile, std::error_code> holding(const std::string& name, std::string_view bytes);

  MemoryFile(MemoryFile&& other) noexcept;
  MemoryFile& operator=(MemoryFile&&) = delete;
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile();

  int fd() const { return fd_; }
  // The path under which a program the descriptor is handed to opens it.
  std::string path() const;

 private:
  explicit MemoryFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace quorvel
