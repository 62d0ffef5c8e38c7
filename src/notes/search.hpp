#pragma once

#include <string>
#include <vector>

#include "notes/records.hpp"
#include "vault/cmd_error.hpp"
#include "vault/session.hpp"

namespace quorvel::notes {

vault::CmdResult<std::vector<SearchHit>> search_notes(vault::AppState& state,
                                                      const std::string& query);
vault::CmdResult<std::vector<BacklinkHit>> list_backlinks(vault::AppState& state,
                                                          const std::string& title);
vault::CmdResult<std::vector<BacklinkHit>> resolve_wikilinks(vault::AppState& state,
                                                             const std::vector<std::string>& titles);

}  // namespace quorvel::notes
