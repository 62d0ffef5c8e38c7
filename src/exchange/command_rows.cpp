/*
 * Builds the rows that bind two command names to the folder export and import, each with its
 * handler and "targetDir" marked as a path. Export has its target checked first; import goes
 * straight to its function.
 */
#include "exchange/command_rows.hpp"

#include "exchange/folder_export.hpp"
#include "exchange/folder_import.hpp"
#include "vault/app_state.hpp"
#include "vault/export_target.hpp"

namespace quorvel::exchange {

std::vector<ipc::CommandRow> command_rows() {
  using ipc::command;
  using ipc::Context;
  using ipc::Path;
  using ipc::Run;
  using S = std::string;
  return {
      command("export_vault_to_dir", Run::Sync,
              [](Context& c, S target_dir) -> CmdResult<ExportSummary> {
                // A refused target ends the command with the check's own error, before the export
                // creates anything there.
                if (auto allowed = vault::check_export_target(c.app, target_dir); !allowed) {
                  return std::unexpected(allowed.error());
                }
                return export_vault_to_dir(c.state, target_dir);
              },
              Path{"targetDir"}),
      command("import_vault_from_dir", Run::Sync,
              [](Context& c, S target_dir) { return import_vault_from_dir(c.state, target_dir); },
              Path{"targetDir"}),
  };
}

}  // namespace quorvel::exchange
