#pragma once

#include "exchange/merge.hpp"

namespace quorvel::sync {

using exchange::Merged;

// Three-way merge of note bodies: base is the body at the last pull, ours the desktop's, theirs
// the web's.
inline std::expected<Merged, CmdError> merge_web_bodies(std::string_view base, std::string_view ours,
                                                        std::string_view theirs) {
  return exchange::git_merge_bodies(base, ours, theirs);
}

}  // namespace quorvel::sync
