#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// Folders nested deeper than a path can name (PATH_MAX), made and removed through descriptors
// one level at a time.
namespace quorvel::test {

// Makes `depth` folders named `name`, each inside the one before, below `top`; `at_level` gets
// each new folder's descriptor and its level (1 for the first) to put things in it.
inline void make_deep_folder(const std::filesystem::path& top, int depth, const std::string& name,
                             const std::function<void(int fd, int level)>& at_level) {
  int current = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) std::abort();
  for (int level = 1; level <= depth; ++level) {
    if (::mkdirat(current, name.c_str(), 0755) != 0) std::abort();
    const int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(current);
    if (next < 0) std::abort();
    current = next;
    at_level(current, level);
  }
  ::close(current);
}

// A file of `bytes` named `name` in the folder open at `fd`.
inline void write_file_at(int fd, const std::string& name, const std::string& bytes) {
  const int file = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0 || ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  ::close(file);
}

// Moves every folder of the chain `top`/`name`/`name`/… up to `top` under a name of its own, so
// that an ordinary removal of `top` can reach them all.
inline void flatten_deep_folder(const std::filesystem::path& top, const std::string& name) {
  const int top_fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top_fd < 0) return;
  int current = ::openat(top_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  for (int level = 2; current >= 0; ++level) {
    const std::string moved = "level-" + std::to_string(level);
    const bool had_child = ::renameat(current, name.c_str(), top_fd, moved.c_str()) == 0;
    ::close(current);
    current = had_child
                  ? ::openat(top_fd, moved.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                  : -1;
  }
  ::close(top_fd);
}

}  // namespace quorvel::test
