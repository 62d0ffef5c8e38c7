/*
 * Exposes the background sync jobs as named commands. Each handler unpacks its arguments, calls
 * the matching function on the shared handles and returns its outcome.
 */
#include "sync/auto/command_rows.hpp"

#include <memory>
#include <string>

namespace quorvel::sync {

std::vector<ipc::CommandRow> auto_sync_command_rows(AutoSyncSettings settings) {
  using ipc::command;
  using ipc::Context;
  using ipc::Run;
  using Done = CmdResult<void>;
  // Every handler captures a copy of this pointer, so a stop or status command reaches the job a
  // start command began. When the last copy goes, the handles' destructor stops both jobs and
  // waits for them.
  auto handles = std::make_shared<AutoSyncHandles>(std::move(settings));
  return {
      command("auto_sync_start", Run::Async,
              [handles](Context& c, std::uint64_t interval_sec) -> Done {
                // An interval below the minimum is raised, not refused: 5 runs as 15.
                start_cloud(c.app, c.state, *handles, interval_sec);
                return {};
              },
              ipc::U64{"intervalSec"}),
      command("auto_sync_stop", Run::Async,
              [handles](Context&) -> Done {
                stop_cloud(*handles);
                return {};
              }),
      command("auto_sync_status", Run::Async,
              [handles](Context&) -> std::expected<AutoSyncStatus, CmdError> { return auto_sync_status(*handles); }),
      command("watch_folder_start", Run::Async,
              [handles](Context& c, std::string path) -> Done {
                return start_watch(c.app, c.state, *handles, path);
              },
              ipc::Path{"path"}),
      command("watch_folder_stop", Run::Async,
              [handles](Context&) -> Done {
                stop_watch(*handles);
                return {};
              }),
  };
}

}  // namespace quorvel::sync
