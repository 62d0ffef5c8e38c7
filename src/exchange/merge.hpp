#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/env.hpp"
#include "errors/cmd_error.hpp"

namespace quorvel::exchange {

// A three-way merge that ran to its end. The text is what `git merge-file -p` printed, conflict
// markers included; it is neither parsed nor counted.
struct Merged {
  std::string text;
  bool has_conflicts;
};

// The labels of the web merge's conflict markers, for the two sides.
inline constexpr std::string_view kWebOursLabel = "desktop (your edits)";
inline constexpr std::string_view kWebTheirsLabel = "web (remote edits)";

// Merges the desktop's body (`ours`) and the web body (`theirs`) against the body both had at
// the last pull (`base`), line by line, with `git merge-file`. The markers are labelled
// "desktop (your edits)", "baseline (at last pull)" and "web (remote edits)", so the argument
// order matters. Blocks until git exits; takes no lock and touches no vault.
// Failures: "io: …" (the in-memory input), "git merge: …" (git could not be started),
// "git merge-file exit N" (any status outside 0..127, -1 for a signal).
std::expected<Merged, CmdError> git_merge_bodies(Env& env, std::string_view base, std::string_view ours,
                                                 std::string_view theirs);

// Merges the body the editor saves (`ours`) with the stored one that changed outside the editor
// (`theirs`) against the revision the editor loaded (`base`); failures as above.
std::expected<Merged, CmdError> git_merge_editor_bodies(Env& env, std::string_view base, std::string_view ours,
                                                        std::string_view theirs);

// One version handed to git: its text and the label of its conflict markers.
struct MergeInput {
  std::string_view text;
  std::string_view label;
};

// The shared run behind every merge: the three versions are handed to git as files that live
// only in memory (it opens them as /proc/self/fd/N), so no note text is ever written to disk for
// a merge and none is left by a kill; git is started through `env`, from PATH without a shell.
// With `error_text_in_failure` a failing status also carries git's standard error:
// "git merge-file exit N: …".
struct MergeRun {
  MergeInput current;
  MergeInput base;
  MergeInput other;
  bool error_text_in_failure = false;
};
std::expected<Merged, CmdError> run_git_merge_file(Env& env, const MergeRun& run);

}  // namespace quorvel::exchange
