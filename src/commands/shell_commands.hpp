#pragma once

#include <expected>
#include <string>
#include <vector>

#include "ipc/app_handle.hpp"
#include "ipc/command.hpp"

namespace quorvel::commands {

// Opens the crash-log folder in the file manager, creating it first.
std::expected<void, std::string> show_crash_log(ipc::AppHandle& app);

// The commands of the application shell itself.
std::vector<ipc::CommandRow> shell_command_rows();

}  // namespace quorvel::commands
