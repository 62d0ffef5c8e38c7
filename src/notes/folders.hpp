/*
 * The folder and tag commands, each taking the application state and answering with a CmdResult
 * that holds either the value or the error.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "errors/cmd_error.hpp"
#include "notes/records.hpp"
#include "vault/app_state.hpp"

namespace quorvel::notes {

using vault::AppState;

CmdResult<std::vector<FolderOut>> list_folders(AppState& state);
// Answers with the new folder's id; the name is trimmed, and refused when blank or longer than
// 1000 characters.
CmdResult<std::string> create_folder(AppState& state, const std::string& name,
                                     const std::optional<std::string>& parent_id);
// An id that no folder has changes nothing and still succeeds, whereas set_folder_sort_order can
// answer not found.
CmdResult<void> rename_folder(AppState& state, const std::string& id, const std::string& name);
CmdResult<void> move_folder(AppState& state, const std::string& id,
                            const std::optional<std::string>& parent_id);
CmdResult<void> set_folder_sort_order(AppState& state, const std::string& id, double sort_order);
CmdResult<void> delete_folder(AppState& state, const std::string& id);
CmdResult<void> move_note_to_folder(AppState& state, const std::string& note_id,
                                    const std::optional<std::string>& folder_id);
CmdResult<std::vector<TagOut>> list_tags(AppState& state);
CmdResult<std::vector<NoteSummary>> list_notes_by_tag(AppState& state, const std::string& tag);

}  // namespace quorvel::notes
