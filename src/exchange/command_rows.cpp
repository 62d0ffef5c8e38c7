#include "exchange/command_rows.hpp"

#include "exchange/folder_export.hpp"
#include "exchange/folder_import.hpp"
#include "vault/app_state.hpp"

namespace quorvel::exchange {

std::vector<ipc::CommandRow> command_rows() {
  using ipc::command;
  using ipc::Context;
  using ipc::Path;
  using ipc::Run;
  using S = std::string;
  return {
      command("export_vault_to_dir", Run::Sync,
              [](Context& c, S target_dir) { return export_vault_to_dir(c.state, target_dir); },
              Path{"targetDir"}),
      command("import_vault_from_dir", Run::Sync,
              [](Context& c, S target_dir) { return import_vault_from_dir(c.state, target_dir); },
              Path{"targetDir"}),
  };
}

}  // namespace quorvel::exchange
