/*
 * Declares the note lookups that take the application state and reply with lists of records, or
 * with a command error.
 */
#pragma once

#include <string>
#include <vector>

#include "errors/cmd_error.hpp"
#include "notes/records.hpp"
#include "vault/app_state.hpp"

namespace quorvel::notes {

// A query that is blank after trimming succeeds with an empty list.
CmdResult<std::vector<SearchHit>> search_notes(vault::AppState& state,
                                                      const std::string& query);
CmdResult<std::vector<BacklinkHit>> list_backlinks(vault::AppState& state,
                                                          const std::string& title);
// Looks up many titles in one store call.
CmdResult<std::vector<BacklinkHit>> resolve_wikilinks(vault::AppState& state,
                                                             const std::vector<std::string>& titles);

}  // namespace quorvel::notes
