#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::sync {

// The rows of the account sync's eight commands.
std::vector<ipc::CommandRow> cloud_command_rows();

}  // namespace quorvel::sync
