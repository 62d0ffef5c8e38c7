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

std::expected<Merged, CmdError> git_merge_bodies(std::string_view base, std::string_view ours,
                                                 std::string_view theirs) {
  const std::string call = new_uuid();
  return run_git_merge_file({
      .current = {ours, "desktop (your edits)", "qvl-ours-" + call + ".md"},
      .base = {base, "baseline (at last pull)", "qvl-base-" + call + ".md"},
      .other = {theirs, "web (remote edits)", "qvl-theirs-" + call + ".md"},
  });
}

std::expected<Merged, CmdError> git_merge_editor_bodies(std::string_view base, std::string_view ours,
                                                        std::string_view theirs) {
  const std::string call = new_uuid();
  return run_git_merge_file({
      .current = {ours, "editor (your edits)", "qvl-ours-" + call + ".md"},
      .base = {base, "base (as the editor loaded it)", "qvl-base-" + call + ".md"},
      .other = {theirs, "stored (changed outside the editor)", "qvl-theirs-" + call + ".md"},
  });
}

}  // namespace quorvel::exchange
