#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "ipc/command.hpp"

namespace quorvel::ipc {

// Matches a command name exactly and runs its row on the calling thread. Holds no state of its
// own besides the table.
class Registry {
 public:
  Registry(std::vector<CommandRow> table, Context context);

  const CommandRow* find(std::string_view name) const;

  // Exactly one reply for every request: an exception escaping a handler is reported as a panic
  // and answered with an error. A secret row's payload is wiped once the reply is built.
  Reply call(std::string_view name, Payload payload);
  Reply run(const CommandRow& row, Payload& payload, const ReplyParts& parts = {});

 private:
  std::vector<CommandRow> table_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
  Context context_;
};

}  // namespace quorvel::ipc
