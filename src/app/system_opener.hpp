#pragma once

#include <expected>
#include <string>

namespace quorvel::app {

// Starts the desktop's opener ("xdg-open", found on PATH, no shell) with the target as its one
// argument and does not wait for it; the child is reaped in the background. The error is the
// system's text when it could not be started.
std::expected<void, std::string> open_with_system(const std::string& target, const char* program = "xdg-open");

}  // namespace quorvel::app
