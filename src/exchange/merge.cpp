/*
 * Runs three-way merges through the external git program and turns its exit status into a merged
 * text or an error. The two body merges differ only in their marker labels and go through
 * merge_labelled into run_git_merge_file. There each version becomes a memory file that git reads,
 * and what git prints comes back as the merged text. Conflicts are a result, not a failure.
 */
#include "exchange/merge.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/memory_file.hpp"
#include "common/text.hpp"

namespace quorvel::exchange {

std::expected<Merged, CmdError> run_git_merge_file(Env& env, const MergeRun& run) {
  // Each version reaches git as a file in memory: no note text is written to disk for a merge.
  std::vector<MemoryFile> files;  // current, base, other
  for (const auto* side : {&run.current, &run.base, &run.other}) {
    auto file = MemoryFile::holding("qvl-merge", side->text);
    if (!file) return std::unexpected(CmdError::io(file.error().message()));
    files.push_back(std::move(*file));
  }

  // git merge-file expects current, base, other, and the labels in that same order; a swap would
  // mislabel the markers or merge against the wrong base.
  const std::vector<std::string> arguments = {
      "merge-file",     "-p",
      "-L",             std::string(run.current.label),
      "-L",             std::string(run.base.label),
      "-L",             std::string(run.other.label),
      files[0].path(),  files[1].path(),
      files[2].path(),
  };
  // The paths name descriptors, so git needs these three open; the vector holds them until the run
  // has ended.
  auto output = env.run_program("git", arguments, {files[0].fd(), files[1].fd(), files[2].fd()});
  if (!output) return std::unexpected(CmdError::message("git merge: " + output.error()));

  const int status = output->exit_code.value_or(-1);
  // The exit status is the number of conflicts, capped at 127, or negative on error: 3 gives a
  // text with markers, while -1 arrives as 255 and fails.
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

std::expected<Merged, CmdError> merge_labelled(Env& env, std::string_view base, std::string_view ours,
                                               std::string_view theirs, const MergeLabels& labels) {
  return run_git_merge_file(env, {
      .current = {ours, labels.ours},
      .base = {base, labels.base},
      .other = {theirs, labels.theirs},
  });
}

}  // namespace

std::expected<Merged, CmdError> git_merge_bodies(Env& env, std::string_view base, std::string_view ours,
                                                 std::string_view theirs) {
  return merge_labelled(env, base, ours, theirs,
                        {kWebOursLabel, "baseline (at last pull)", kWebTheirsLabel});
}

std::expected<Merged, CmdError> git_merge_editor_bodies(Env& env, std::string_view base, std::string_view ours,
                                                        std::string_view theirs) {
  return merge_labelled(env, base, ours, theirs,
                        {"editor (your edits)", "base (as the editor loaded it)", "stored (changed outside the editor)"});
}

}  // namespace quorvel::exchange
