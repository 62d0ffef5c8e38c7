#pragma once

#include <optional>
#include <string>
#include <vector>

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

// How the desktop's interactive region capture is run: the program and the arguments that come
// before the output path. It writes a PNG to the path, or no file when the user cancels.
struct ScreenshotTool {
  std::string program;
  std::vector<std::string> arguments;
};

// The first region-capture program this desktop offers, if any.
std::optional<ScreenshotTool> find_screenshot_tool();

// The captured image in Base64, or none when the user cancelled.
CmdResult<std::optional<std::string>> capture_screenshot(
    const std::optional<ScreenshotTool>& tool);

}  // namespace quorvel::notes
