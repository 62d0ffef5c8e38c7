#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "errors/cmd_error.hpp"
#include "notes/records.hpp"
#include "vault/app_state.hpp"
#include "vault/session.hpp"

namespace quorvel::notes {

CmdResult<std::vector<HistoryEntry>> list_note_history(vault::AppState& state,
                                                       const std::string& note_id);
CmdResult<std::string> load_note_at_rev(vault::AppState& state, const std::string& note_id,
                                        std::int64_t rev);
// The body a note had at a revision, replayed from its logged changes; the vault is open.
CmdResult<std::string> body_at_rev(vault::VaultSession& session, const std::string& note_id, std::int64_t rev);
CmdResult<NoteFull> get_or_create_daily_note(vault::AppState& state);

// The daily note's title for a clock reading: the UTC date as YYYY-MM-DD; a clock before the
// epoch counts as the epoch.
std::string daily_note_title(std::int64_t now_ms);

}  // namespace quorvel::notes
