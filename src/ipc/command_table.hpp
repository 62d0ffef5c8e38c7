#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::ipc {

// Every command the core serves today. A command whose handler is not built yet has no row, so
// the page is told it is not found. A row reads, for example:
//   command("load_note", Run::Sync, [](Context& c, std::string id) { return load_note(c.state, id); }, Text{"id"})
// with the arguments in the order they are decoded.
std::vector<CommandRow> command_table();

}  // namespace quorvel::ipc
