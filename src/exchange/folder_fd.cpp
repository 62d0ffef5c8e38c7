/*
 * Wraps POSIX calls relative to an open folder in owning descriptors and errno results. Names
 * inside a folder are opened without following a link; only the chosen folder's own path may
 * contain one. Writes go through ReplacingFile: create, append as often as needed, set the mode if
 * wanted, then commit once. The folder descriptor is borrowed, so it must stay open until the
 * writer is destroyed.
 */
#include "exchange/folder_fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include "exchange/stale_writes.hpp"

namespace quorvel::exchange {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far would leak if overwritten; the self-check keeps a self-move from
    // closing the one still in use.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string error_text(int code) { return std::system_category().message(code); }

FsResult<Fd> open_chosen_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return Fd(fd);
}

FsResult<Fd> open_folder_at(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  return Fd(fd);
}

FsResult<Fd> open_or_make_folder_at(int parent, const std::string& name) {
  // Making first and accepting EEXIST leaves no gap between a check and the creation. If a file or
  // link holds the name, the open below refuses it.
  if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(errno);
  return open_folder_at(parent, name);
}

FsResult<FileContent> read_regular_file_at(int folder, const std::string& name) {
  // Non-blocking, so that a pipe named like a note cannot stall the walk.
  const int raw = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) return std::unexpected(errno);
  Fd fd(raw);
  FileContent content{};
  // Asked of the descriptor, not the name, so the status belongs to the very file that is read.
  if (::fstat(fd.get(), &content.status) != 0) return std::unexpected(errno);
  if (!S_ISREG(content.status.st_mode)) return std::unexpected(EINVAL);
  // Only a size hint: the loop reads until end of file, whatever the size was.
  content.bytes.reserve(static_cast<std::size_t>(content.status.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) break;
    content.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  content.modified_ms = mtime_ms(content.status.st_mtim);
  return content;
}

FsResult<ReplacingFile> ReplacingFile::create(int folder, std::string name) {
  std::string temporary = new_write_name();
  // O_EXCL fails on a name already in use, so an existing file is never written into.
  const int raw = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (raw < 0) return std::unexpected(errno);
  return ReplacingFile(folder, std::move(name), std::move(temporary), Fd(raw));
}

ReplacingFile::~ReplacingFile() {
  // An empty name means the file was committed or moved from, and there is nothing to remove.
  if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
}

FsResult<void> ReplacingFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes: if 4 of 10 are written, the next turn starts at the
    // remaining 6.
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

FsResult<void> ReplacingFile::set_mode(mode_t mode) {
  // The mask drops the file type bits of a st_mode: 0100644 becomes 0644.
  if (::fchmod(fd_.get(), mode & 07777) != 0) return std::unexpected(errno);
  return {};
}

FsResult<struct timespec> ReplacingFile::commit() {
  struct stat status {};
  // Taken while the descriptor is open; the rename leaves the modification time as it is.
  if (::fstat(fd_.get(), &status) != 0) return std::unexpected(errno);
  // Ownership is given up before closing, so the destructor cannot close the same number again,
  // even after a failure.
  if (::close(fd_.release()) != 0) return std::unexpected(errno);
  if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) return std::unexpected(errno);
  // Cleared only after the rename succeeded; on the earlier returns the destructor still removes
  // the temporary file.
  temporary_.clear();
  return status.st_mtim;
}

FsResult<struct timespec> replace_file_at(int folder, const std::string& name, std::string_view bytes) {
  auto file = ReplacingFile::create(folder, name);
  if (!file) return std::unexpected(file.error());
  if (auto appended = file->append(bytes); !appended) return std::unexpected(appended.error());
  return file->commit();
}

FsResult<struct timespec> replace_file_if_unchanged_at(int folder, const std::string& name, const struct stat& read,
                                                       std::string_view bytes) {
  auto file = ReplacingFile::create(folder, name);
  if (!file) return std::unexpected(file.error());
  if (auto appended = file->append(bytes); !appended) return std::unexpected(appended.error());
  if (auto moded = file->set_mode(read.st_mode); !moded) return std::unexpected(moded.error());
  struct stat now {};
  // Checked after the new content is complete, so a save made during that writing is noticed too.
  // A file deleted meanwhile gives ENOENT.
  if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  if (now.st_dev != read.st_dev || now.st_ino != read.st_ino || now.st_size != read.st_size ||
      now.st_mtim.tv_sec != read.st_mtim.tv_sec || now.st_mtim.tv_nsec != read.st_mtim.tv_nsec) {
    return std::unexpected(ESTALE);
  }
  return file->commit();
}

std::optional<std::int64_t> mtime_ms(const struct timespec& time) {
  if (time.tv_sec < 0) return std::nullopt;
  // Part milliseconds are cut off: 5 s and 1999999 ns give 5001.
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

}  // namespace quorvel::exchange
