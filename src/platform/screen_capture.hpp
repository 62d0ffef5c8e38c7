#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/env.hpp"

namespace quorvel::platform {

// How the desktop's interactive region capture is run: the program and the arguments that come
// before the output path. It writes a PNG to the path, or no file when the user cancels.
struct ScreenshotTool {
  std::string program;
  std::vector<std::string> arguments;
};

// The first region-capture program this desktop offers, if any.
std::optional<ScreenshotTool> find_screenshot_tool();

// Runs the tool through `env` with an output path in a private folder of `env`'s that is gone
// when this returns, and gives back the PNG bytes, or none when the user cancelled. Errors are
// the texts Env::capture_screen_region promises.
std::expected<std::optional<std::string>, std::string> capture_region(Env& env,
                                                                      const std::optional<ScreenshotTool>& tool);

}  // namespace quorvel::platform
