#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::ipc {

// Every command the core serves today. A command whose handler is not built yet has no row, so
// the page is told it is not found.
std::vector<CommandRow> command_table();

}  // namespace quorvel::ipc
