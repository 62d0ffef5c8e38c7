#pragma once

#include <string>

#include "errors/cmd_error.hpp"
#include "ipc/app_handle.hpp"

namespace quorvel::vault {

// Every export asks this first: no export writes into the application's vault folders (the
// vaults, their databases, the registry), whatever path leads there.
CmdResult<void> check_export_target(ipc::AppHandle& app, const std::string& target);

}  // namespace quorvel::vault
