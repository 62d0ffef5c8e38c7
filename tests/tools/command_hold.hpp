#pragma once

#include <vector>

#include "ipc/command.hpp"

namespace quorvel::tools {

// A long command, as a folder import is, made to last as long as a test needs:
// "test_hold_commands" keeps the thread that runs commands one at a time busy until
// "test_release_commands" {release: true} lets it go (or a minute has passed), so commands sent
// meanwhile wait behind it. "test_release_commands" runs beside it and answers whether a hold
// was on. Only the test programs add these commands.
std::vector<ipc::CommandRow> command_hold();

}  // namespace quorvel::tools
