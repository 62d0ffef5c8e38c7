#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::exchange {

// The rows of the vault folder export and import.
std::vector<ipc::CommandRow> command_rows();

}  // namespace quorvel::exchange
