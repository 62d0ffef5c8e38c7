#include "vault/export_target.hpp"

#include "vault/module_errors.hpp"

namespace quorvel::vault {

CmdResult<void> check_export_target(ipc::AppHandle& app, const std::string& target) {
  const auto data_dir = app.data_dir();
  if (!data_dir) return {};  // no data folder, so no vault to write over
  if (auto outside = vaults::refuse_vault_folders(*data_dir, target); !outside) {
    return std::unexpected(outside.error());
  }
  return {};
}

}  // namespace quorvel::vault
