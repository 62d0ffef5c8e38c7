#pragma once

#include <vector>

#include "ipc/command.hpp"
#include "notes/notes.hpp"

namespace quorvel::notes {

// The rows of the note, folder, tag, search, link, attachment and proof commands, in the table's order.
// `merge` joins a saved body with a stored one that changed since the editor loaded it.
std::vector<ipc::CommandRow> command_rows(MergeBodies merge);

}  // namespace quorvel::notes
