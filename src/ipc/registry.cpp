/*
 * Looks up a command by name and runs it, turning an exception from the handler into a failed
 * reply; call() does both steps, while run() serves callers that already hold a row.
 */
#include "ipc/registry.hpp"

#include <fmt/core.h>

#include "ipc/panic.hpp"

namespace quorvel::ipc {

Registry::Registry(std::vector<CommandRow> table, Context context)
    : table_(std::move(table)), context_(context) {
  // emplace keeps an existing entry, so of two rows with one name the first answers.
  for (std::size_t i = 0; i < table_.size(); ++i) by_name_.emplace(table_[i].name, i);
}

const CommandRow* Registry::find(std::string_view name) const {
  auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : &table_[found->second];
}

Reply Registry::call(std::string_view name, Payload payload) {
  const CommandRow* row = find(name);
  if (row == nullptr) return Reply::rejected(IpcError::not_found(std::string(name)).message());
  return run(*row, payload);
}

Reply Registry::run(const CommandRow& row, Payload& payload, const ReplyParts& parts) {
  // Declared outside the try block, so it runs after the reply is made on both the normal and the
  // catch path.
  struct WipeOnExit {
    const CommandRow& row;
    Payload& payload;
    ~WipeOnExit() {
      if (row.secret) wipe_payload(payload);
    }
  } wipe_on_exit{row, payload};
  try {
    return row.invoke(context_, payload, row.secret, parts);
  } catch (...) {
    PanicInfo info = panic_info_from_current_exception(std::source_location::current());
    report_panic(info);
    std::string text = fmt::format("command {} panicked", row.name);
    if (info.message) text += ": " + *info.message;
    return Reply::failed(text);
  }
}

}  // namespace quorvel::ipc
