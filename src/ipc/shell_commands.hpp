#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ipc/app_handle.hpp"
#include "vault/app_state.hpp"

namespace quorvel::ipc {

// The open vault's id, or none; it cannot fail.
std::expected<std::optional<std::string>, std::string> vaults_current(vault::AppState& state);

// Why commands that need the application data folder cannot run.
std::string no_data_folder_text();

// Opens the crash-log folder in the file manager, creating it first.
std::expected<void, std::string> show_crash_log(AppHandle& app);

}  // namespace quorvel::ipc
