#include "ipc/command_table.hpp"

#include "ipc/shell_commands.hpp"

namespace quorvel::ipc {

std::vector<CommandRow> command_table() {
  return {
      command("vaults_current", Run::Sync, [](Context& c) { return vaults_current(c.state); }),
      command("show_crash_log", Run::Sync, [](Context& c) { return show_crash_log(c.app); }),
  };
}

}  // namespace quorvel::ipc
