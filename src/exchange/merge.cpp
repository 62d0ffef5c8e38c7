#include "exchange/merge.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/private_dir.hpp"
#include "common/process.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"

namespace quorvel::exchange {
namespace {

CmdError io_error(int code) { return CmdError::io(std::system_category().message(code)); }

// A new file only this user can read; an existing file or link at the path is an error, never
// followed or reused.
std::expected<void, CmdError> write_new_private_file(const std::filesystem::path& path,
                                                     std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(io_error(errno));
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int code = errno;
      ::close(fd);
      return std::unexpected(io_error(code));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) return std::unexpected(io_error(errno));
  return {};
}

}  // namespace

std::expected<Merged, CmdError> run_git_merge_file(const MergeRun& run) {
  auto folder = PrivateDir::create("qvl-merge-");
  if (!folder) return std::unexpected(CmdError::io(folder.error()));
  // The folder and the three files in it go when `folder` does, on every path out of here.
  const auto current_path = folder->path() / run.current.file_name;
  const auto base_path = folder->path() / run.base.file_name;
  const auto other_path = folder->path() / run.other.file_name;
  for (const auto* side : {&run.base, &run.current, &run.other}) {
    if (auto written = write_new_private_file(folder->path() / side->file_name, side->text); !written) {
      return std::unexpected(written.error());
    }
  }

  const std::vector<std::string> arguments = {
      "merge-file",          "-p",
      "-L",                  std::string(run.current.label),
      "-L",                  std::string(run.base.label),
      "-L",                  std::string(run.other.label),
      current_path.string(), base_path.string(),
      other_path.string(),
  };
  auto output = run_and_wait("git", arguments);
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

// Each call writes files of its own names, so that merges running side by side never meet.
std::expected<Merged, CmdError> merge_labelled(std::string_view base, std::string_view ours, std::string_view theirs,
                                               const MergeLabels& labels) {
  const std::string call = new_uuid();
  return run_git_merge_file({
      .current = {ours, labels.ours, "qvl-ours-" + call + ".md"},
      .base = {base, labels.base, "qvl-base-" + call + ".md"},
      .other = {theirs, labels.theirs, "qvl-theirs-" + call + ".md"},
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
