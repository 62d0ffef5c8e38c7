#include "exchange/merge.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/process.hpp"
#include "common/text.hpp"

namespace quorvel::exchange {
namespace {

CmdError io_error(int code) { return CmdError::io(std::system_category().message(code)); }

// One version of the text as a file in memory: git opens it by its /proc path, and nothing of
// it ever reaches a disk, so a kill at any moment leaves no note text behind.
class MemoryFile {
 public:
  static std::expected<MemoryFile, CmdError> holding(std::string_view bytes) {
    const int fd = ::memfd_create("qvl-merge", MFD_CLOEXEC);
    if (fd < 0) return std::unexpected(io_error(errno));
    MemoryFile file(fd);
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return std::unexpected(io_error(errno));
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return file;
  }
  MemoryFile(MemoryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  MemoryFile& operator=(MemoryFile&&) = delete;
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }
  // The path under which the program handed the descriptor opens it.
  std::string path() const { return fmt::format("/proc/self/fd/{}", fd_); }

 private:
  explicit MemoryFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace

std::expected<Merged, CmdError> run_git_merge_file(const MergeRun& run) {
  std::vector<MemoryFile> files;  // current, base, other
  for (const auto* side : {&run.current, &run.base, &run.other}) {
    auto file = MemoryFile::holding(side->text);
    if (!file) return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }

  const std::vector<std::string> arguments = {
      "merge-file",     "-p",
      "-L",             std::string(run.current.label),
      "-L",             std::string(run.base.label),
      "-L",             std::string(run.other.label),
      files[0].path(),  files[1].path(),
      files[2].path(),
  };
  auto output = run_and_wait("git", arguments, {files[0].fd(), files[1].fd(), files[2].fd()});
  if (!output) return std::unexpected(CmdError::message("git merge: " + output.error()));

  const int status = output->exit_code.value_or(-1);
  if (status == 0 || (status >= 1 && status <= 127)) {
    return Merged{utf8_lossy(output->standard_output), status != 0};
  }
  if (run.error_text_in_failure) {
    return std::unexpected(CmdError::message(
        fmt::format("git merge-file exit {}: {}", status, utf8_lossy(output->standard_error))));
  }
  return std::unexpected(CmdError::message(fmt::format("git merge-file exit {}", status)));
}

namespace {

struct MergeLabels {
  std::string_view ours;
  std::string_view base;
  std::string_view theirs;
};

std::expected<Merged, CmdError> merge_labelled(std::string_view base, std::string_view ours, std::string_view theirs,
                                               const MergeLabels& labels) {
  return run_git_merge_file({
      .current = {ours, labels.ours},
      .base = {base, labels.base},
      .other = {theirs, labels.theirs},
  });
}

}  // namespace

std::expected<Merged, CmdError> git_merge_bodies(std::string_view base, std::string_view ours,
                                                 std::string_view theirs) {
  return merge_labelled(base, ours, theirs, {"desktop (your edits)", "baseline (at last pull)", "web (remote edits)"});
}

std::expected<Merged, CmdError> git_merge_editor_bodies(std::string_view base, std::string_view ours,
                                                        std::string_view theirs) {
  return merge_labelled(base, ours, theirs,
                        {"editor (your edits)", "base (as the editor loaded it)", "stored (changed outside the editor)"});
}

}  // namespace quorvel::exchange
