#pragma once

#include <string>
#include <string_view>

#include "common/env.hpp"
#include "exchange/merge.hpp"

namespace quorvel::sync {

using exchange::Merged;

// Three-way merge of note bodies: base is the body at the last pull, ours the desktop's, theirs
// the web's. git is started through `env`. A merge that cannot run (git missing, a body git takes
// for binary) is a conflict over the whole text: both bodies between markers, so that neither
// side's edit is lost and the remote text the note then holds may count as seen.
Merged merge_web_bodies(Env& env, std::string_view base, std::string_view ours, std::string_view theirs);

}  // namespace quorvel::sync
