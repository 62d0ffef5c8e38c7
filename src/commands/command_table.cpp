#include "commands/command_table.hpp"

#include "commands/shell_commands.hpp"
#include "notes/commands.hpp"
#include "vault/commands.hpp"

namespace quorvel::commands {

std::vector<ipc::CommandRow> command_table() {
  std::vector<ipc::CommandRow> table = vault::command_rows();
  for (auto* rows : {notes::command_rows, shell_command_rows}) {
    for (auto& row : rows()) table.push_back(std::move(row));
  }
  return table;
}

}  // namespace quorvel::commands
