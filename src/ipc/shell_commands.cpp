/*
 * Answers commands that concern the application itself: which vault is open, why no data folder
 * was found, and opening the log folder.
 */
#include "ipc/shell_commands.hpp"

#include "ipc/private_folder.hpp"

namespace quorvel::ipc {

std::expected<std::optional<std::string>, std::string> vaults_current(vault::AppState& state) {
  return state.current_vault_id();
}

std::string no_data_folder_text() {
  return "no application data directory: neither XDG_DATA_HOME nor HOME is an absolute path";
}

std::expected<void, std::string> show_crash_log(AppHandle& app) {
  auto folder = app.log_dir();
  create_private_folder(folder);  // a failure shows up as the opener's own complaint
  auto opened = app.open(folder.string());
  // The prefix tells which step the opener's message belongs to.
  if (!opened) return std::unexpected("open: " + opened.error());
  return {};
}

}  // namespace quorvel::ipc
