#pragma once

#include <expected>
#include <string>
#include <vector>

namespace quorvel {

// Starts `program` (looked up on PATH) with exactly these arguments, without a shell, and does
// not wait for it; the child is reaped in the background. Fails with the system's message when
// the program cannot be started.
std::expected<void, std::string> start_detached(const std::string& program,
                                                const std::vector<std::string>& arguments);

// Hands a folder or an address to the desktop's default handler (xdg-open).
std::expected<void, std::string> open_with_system(const std::string& target);

}  // namespace quorvel
