#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/env.hpp"

namespace quorvel {

// Starts `program` (looked up on PATH) with exactly these arguments, without a shell, and does
// not wait for it; the child is reaped in the background. Fails with the system's message when
// the program cannot be started.
std::expected<void, std::string> start_detached(const std::string& program,
                                                const std::vector<std::string>& arguments);

}  // namespace quorvel

namespace quorvel {

// Runs `program` (looked up on PATH) with these arguments, without a shell, waits for it and
// collects both output streams. Fails with the system's message when it cannot be started.
// `handed_over` are descriptors of ours that the program inherits under the same numbers (so
// that it can open them as /proc/self/fd/N); every other descriptor stays ours.
std::expected<ProcessOutput, std::string> run_and_wait(const std::string& program,
                                                       const std::vector<std::string>& arguments,
                                                       const std::vector<int>& handed_over = {});

// The first of `programs` found on PATH, as a full path.
std::optional<std::string> find_on_path(const std::vector<std::string>& programs);

}  // namespace quorvel
