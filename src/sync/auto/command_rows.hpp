#pragma once

#include <vector>

#include "ipc/command.hpp"
#include "sync/auto/auto_sync.hpp"

namespace quorvel::sync {

// The rows of "auto_sync_start", "auto_sync_stop", "auto_sync_status", "watch_folder_start" and
// "watch_folder_stop", sharing one AutoSyncHandles that lives as long as the rows do.
std::vector<ipc::CommandRow> auto_sync_command_rows(AutoSyncSettings settings = {});

}  // namespace quorvel::sync
