#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::sync {

// The rows of "web_pull_vault" and "web_push_vault".
std::vector<ipc::CommandRow> web_command_rows();

}  // namespace quorvel::sync
