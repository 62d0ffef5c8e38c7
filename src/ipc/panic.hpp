#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>

namespace quorvel::ipc {

// What is known of a failure that no code was written to handle: where it happened and, when it
// carried one, its text.
struct PanicInfo {
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
  std::optional<std::string> message;
};

// Thrown for a broken invariant; carries the place it was raised.
class Panic : public std::runtime_error {
 public:
  Panic(const std::string& message, std::source_location where)
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void panic(const std::string& message,
                        std::source_location where = std::source_location::current());

using PanicHook = std::function<void(const PanicInfo&)>;

// The process-wide panic behaviour. The default one writes the panic to standard error. Taking
// the hook leaves the default in its place, so a new hook can hold and chain to the old one.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);
void report_panic(const PanicInfo& info);

// Describes the exception being handled. A `Panic` knows its own place; for any other exception
// the place that caught it is the nearest one known.
PanicInfo panic_info_from_current_exception(std::source_location caught_at);

}  // namespace quorvel::ipc
