#pragma once

#include <vector>

#include "ipc/command.hpp"
#include "sync/auto/auto_sync.hpp"

namespace quorvel::commands {

// Every command the core serves today: each module's rows, then the shell's own. A command whose
// handler is not built yet has no row, so the page is told it is not found.
// The background sync jobs' state lives in the rows, one per table: build one table per
// application. Only test tools pass other auto-sync settings.
std::vector<ipc::CommandRow> command_table(sync::AutoSyncSettings auto_sync = {});

}  // namespace quorvel::commands
