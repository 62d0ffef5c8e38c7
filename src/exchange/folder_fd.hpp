#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

// Everything the exchange reads or writes inside a chosen folder goes through descriptors of
// folders opened one name at a time without following links, so that a link planted in the
// folder (to /, to another user's file, to itself) is never read through, written through or
// walked into, even when it appears between a check and a use.
namespace quorvel::exchange {

// An open descriptor, closed with the object. Errors are errno values.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

template <class T>
using FsResult = Result<T, int>;

// The folder the user chose (links in its own path are the user's choice and are followed).
FsResult<Fd> open_chosen_folder(const std::string& path);

// A folder inside `parent`, never through a link.
FsResult<Fd> open_folder_at(int parent, const std::string& name);

// Opens the folder inside `parent`, making it first when it is missing.
FsResult<Fd> open_or_make_folder_at(int parent, const std::string& name);

// A regular file's whole content and its status; links, pipes and devices are refused.
struct FileContent {
  std::string bytes;
  struct stat status;
  std::optional<std::int64_t> modified_ms;  // the status's modification time, by mtime_ms
};
FsResult<FileContent> read_regular_file_at(int folder, const std::string& name);

// Replaces the file `name` in `folder` by `bytes`: written to a fresh hidden temporary file of
// the same folder and renamed over the name, so that a crash leaves the old file or the new one
// and a link at the name is replaced rather than written through. Returns the written file's
// modification time.
FsResult<struct timespec> replace_file_at(int folder, const std::string& name,
                                          std::string_view bytes);

// Replaces the file `name` in `folder` by `bytes`, as replace_file_at does, with the permission
// bits of `read` (the status the file had when it was read), unless the file changed since then
// (another device, inode, size or modification time): a save made meanwhile would be lost under
// ours. Fails with ESTALE then, and nothing is written.
FsResult<struct timespec> replace_file_if_unchanged_at(int folder, const std::string& name, const struct stat& read,
                                                       std::string_view bytes);

// A file written piece by piece under a hidden temporary name in `folder` and renamed over
// `name` by commit(); dropped without a commit, the temporary file is removed and `name` keeps
// what it had.
class ReplacingFile {
 public:
  static FsResult<ReplacingFile> create(int folder, std::string name);
  ReplacingFile(ReplacingFile&& other) noexcept
      : folder_(other.folder_), name_(std::move(other.name_)), temporary_(std::move(other.temporary_)),
        fd_(std::move(other.fd_)) {
    other.temporary_.clear();
  }
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ~ReplacingFile();

  FsResult<void> append(std::string_view bytes);
  // Gives the file these permission bits (not limited by the umask), as the file it replaces had.
  FsResult<void> set_mode(mode_t mode);
  // Renames the file into place; returns its modification time.
  FsResult<struct timespec> commit();

 private:
  ReplacingFile(int folder, std::string name, std::string temporary, Fd fd)
      : folder_(folder), name_(std::move(name)), temporary_(std::move(temporary)), fd_(std::move(fd)) {}
  int folder_;
  std::string name_;
  std::string temporary_;  // empty once renamed
  Fd fd_;
};

// A modification time in whole milliseconds since the epoch; none before the epoch.
std::optional<std::int64_t> mtime_ms(const struct timespec& time);

// The system's text for an errno value.
std::string error_text(int code);

}  // namespace quorvel::exchange
