/*
 * Supplies the shell's single command row; its handler creates the crash-log folder, then asks Env
 * to open it.
 */
#include "commands/shell_commands.hpp"

#include "common/private_dir.hpp"

namespace quorvel::commands {

std::expected<void, std::string> show_crash_log(ipc::AppHandle& app) {
  auto folder = app.log_dir();
  create_private_folder(folder);  // a failure shows up as the opener's own complaint
  // Success means only that the default program was started, not that the folder is showing.
  auto opened = app.env().open(folder.string());
  if (!opened) return std::unexpected("open: " + opened.error());
  return {};
}

std::vector<ipc::CommandRow> shell_command_rows() {
  return {
      ipc::command("show_crash_log", ipc::Run::Sync, [](ipc::Context& c) { return show_crash_log(c.app); }),
  };
}

}  // namespace quorvel::commands
