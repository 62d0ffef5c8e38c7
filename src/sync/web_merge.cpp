/*
 * Merges three texts by writing each to its own file in a fresh private folder and letting git
 * print the result to standard output. The exit status then decides between a clean merge, a merge
 * with conflicts and an error. The folder object must outlive the run, because git reads the files
 * by path.
 */
#include "sync/web_merge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/private_dir.hpp"
#include "common/process.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"

namespace quorvel::sync {
namespace {

// Created exclusively with owner-only access: nobody else can read a note body or swap the file.
std::expected<void, CmdError> write_private_file(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(CmdError::io(std::strerror(errno)));
  // One write may take fewer bytes than asked, so the loop goes on from there: with 10 bytes and a
  // first write of 6, the second sends the last 4. An empty text leaves an empty file.
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the reason of the failed write is saved first.
      const int saved = errno;
      ::close(fd);
      return std::unexpected(CmdError::io(std::strerror(saved)));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(CmdError::io(std::strerror(errno)));
  return {};
}

}  // namespace

std::expected<Merged, CmdError> merge_web_bodies(std::string_view base, std::string_view ours,
                                                 std::string_view theirs) {
  auto dir = PrivateDir::create("qvl-merge-");
  if (!dir) return std::unexpected(CmdError::io(dir.error()));
  const std::string id = new_uuid();
  const auto base_file = dir->path() / ("qvl-base-" + id + ".md");
  const auto ours_file = dir->path() / ("qvl-ours-" + id + ".md");
  const auto theirs_file = dir->path() / ("qvl-theirs-" + id + ".md");
  for (const auto& [path, text] : {std::pair{base_file, base}, {ours_file, ours}, {theirs_file, theirs}}) {
    if (auto written = write_private_file(path, text); !written) return std::unexpected(written.error());
  }
  // git takes ours, base and theirs in that order, and the labels follow it; -p prints the result
  // instead of writing it over the ours file.
  auto run = run_and_wait("git", {"merge-file", "-p", "-L", "desktop (your edits)", "-L", "baseline (at last pull)",
                                  "-L", "web (remote edits)", ours_file.string(), base_file.string(),
                                  theirs_file.string()});
  // The private folder and the three files go when `dir` dies.
  if (!run) return std::unexpected(CmdError::message("git merge: " + run.error()));
  const int status = run->exit_code.value_or(-1);
  if (status == 0) return Merged{utf8_lossy(run->standard_output), false};
  // git merge-file exits with the number of conflicts, capped at 127, so 3 still comes with a
  // usable text. 255, or the -1 set for a missing exit code, is a failure.
  if (status >= 1 && status <= 127) return Merged{utf8_lossy(run->standard_output), true};
  return std::unexpected(CmdError::message("git merge-file exit " + std::to_string(status)));
}

}  // namespace quorvel::sync
