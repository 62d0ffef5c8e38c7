#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::graph {

// The row of "build_graph".
std::vector<ipc::CommandRow> command_rows();

}  // namespace quorvel::graph
