#include "commands/command_table.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "commands/shell_commands.hpp"
#include "exchange/command_rows.hpp"
#include "exchange/merge.hpp"
#include "graph/command_rows.hpp"
#include "notes/command_rows.hpp"
#include "sync/auto/command_rows.hpp"
#include "sync/cloud/command_rows.hpp"
#include "sync/web/command_rows.hpp"
#include "vault/command_rows.hpp"

namespace quorvel::commands {
namespace {

// The commands that carry a passphrase, a recovery phrase or a password. Their handlers take their
// texts by reference, so the decoded copies stay where the registry can wipe them.
constexpr std::array<std::string_view, 6> kSecretCommands = {
    "open_vault",
    "save_quick_unlock",
    "identity_set_from_phrase",
    "passphrase_from_recovery",
    "sync_sign_in",
    "sync_sign_up",
};

// A save of the editor meets a note changed outside it: git merges the two.
CmdResult<notes::MergedBody> merge_editor_bodies(std::string_view base, std::string_view ours, std::string_view theirs) {
  auto merged = exchange::git_merge_editor_bodies(base, ours, theirs);
  if (!merged) return std::unexpected(merged.error());
  return notes::MergedBody{std::move(merged->text), merged->has_conflicts};
}

}  // namespace

std::vector<ipc::CommandRow> command_table(sync::AutoSyncSettings auto_sync) {
  std::vector<ipc::CommandRow> table = vault::command_rows();
  for (auto& row : notes::command_rows(merge_editor_bodies)) table.push_back(std::move(row));
  for (auto* rows : {graph::command_rows, exchange::command_rows, shell_command_rows, sync::web_command_rows,
                     sync::cloud_command_rows}) {
    for (auto& row : rows()) table.push_back(std::move(row));
  }
  for (auto& row : sync::auto_sync_command_rows(std::move(auto_sync))) table.push_back(std::move(row));
  for (auto& row : table) {
    row.secret = std::ranges::find(kSecretCommands, row.name) != kSecretCommands.end();
  }
  return table;
}

}  // namespace quorvel::commands
