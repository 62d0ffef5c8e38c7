#pragma once

#include <string>

namespace quorvel::test {

// Presses and releases Ctrl+Shift+Space through the X server, as a keyboard would. Kept apart
// because the X headers' macros clash with ordinary names.
bool press_quick_capture_chord(const std::string& display_name);

}  // namespace quorvel::test
