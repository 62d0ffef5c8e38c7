#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "errors/cmd_error.hpp"

namespace quorvel::sync {

struct Merged {
  std::string text;
  bool has_conflicts = false;
};

// Three-way merge of note bodies through `git merge-file`, with the web vault's labels.
std::expected<Merged, CmdError> merge_web_bodies(std::string_view base, std::string_view ours,
                                                 std::string_view theirs);

}  // namespace quorvel::sync
