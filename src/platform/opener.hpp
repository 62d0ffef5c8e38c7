#pragma once

#include <expected>
#include <string>

namespace quorvel::platform {

// Hands a folder or an address to the desktop's default program: xdg-open from PATH, started
// without a shell with the target as its one argument, not waited for. The error is the system's
// text when xdg-open cannot be started.
std::expected<void, std::string> open_with_system(const std::string& target);

}  // namespace quorvel::platform
