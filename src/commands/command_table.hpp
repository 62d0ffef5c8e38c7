#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::commands {

// Every command the core serves today: each module's rows, then the shell's own. A command whose
// handler is not built yet has no row, so the page is told it is not found.
std::vector<ipc::CommandRow> command_table();

}  // namespace quorvel::commands
