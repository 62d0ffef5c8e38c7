#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::notes {

// The rows of the note, folder, tag, search, link, attachment and proof commands, in the table's order.
std::vector<ipc::CommandRow> command_rows();

}  // namespace quorvel::notes
