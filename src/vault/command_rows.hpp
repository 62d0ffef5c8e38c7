#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::vault {

// The rows of the vault, quick-unlock and identity commands, in the table's order.
std::vector<ipc::CommandRow> command_rows();

}  // namespace quorvel::vault
