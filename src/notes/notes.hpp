#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors/cmd_error.hpp"
#include "notes/records.hpp"
#include "vault/app_state.hpp"

namespace quorvel::notes {

using vault::AppState;

struct SaveNoteArgs {
  std::optional<std::string> id;
  std::string title;
  std::string body;
  std::optional<std::string> folder_id;
  std::optional<std::vector<std::string>> tags;
};

CmdResult<std::string> save_note(AppState& state, const SaveNoteArgs& args);
CmdResult<NoteFull> load_note(AppState& state, const std::string& id);
CmdResult<std::vector<NoteSummary>> list_notes(AppState& state,
                                               const std::optional<std::string>& folder_id);
CmdResult<void> set_note_pinned(AppState& state, const std::string& id, bool pinned);
CmdResult<void> delete_note(AppState& state, const std::string& id);
CmdResult<void> restore_note(AppState& state, const std::string& id);
CmdResult<void> purge_note(AppState& state, const std::string& id);
CmdResult<std::vector<TrashedNote>> list_trashed_notes(AppState& state);

}  // namespace quorvel::notes
