#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/env.hpp"
#include "errors/cmd_error.hpp"
#include "notes/records.hpp"
#include "vault/app_state.hpp"

namespace quorvel::notes {

CmdResult<AttachmentSummary> save_attachment(vault::AppState& state,
                                                    const std::string& note_id,
                                                    const std::string& filename,
                                                    const std::string& mime,
                                                    const std::string& data_b64);
CmdResult<AttachmentData> load_attachment(vault::AppState& state, const std::string& id);
CmdResult<std::vector<AttachmentSummary>> list_attachments(vault::AppState& state,
                                                                  const std::string& note_id);
CmdResult<void> delete_attachment(vault::AppState& state, const std::string& id);

// A region of the screen the user picks, as PNG in Base64 (the page attaches it to the note), or
// none when the user cancelled.
CmdResult<std::optional<std::string>> capture_screenshot(Env& env);

}  // namespace quorvel::notes
