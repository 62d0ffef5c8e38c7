/*
 * Writes panics to crash.log and leads std::terminate into the same reporting path.
 * install_panic_hook chains both: the new panic hook captures the earlier one, while on_terminate
 * finds its predecessor in a file-wide pointer.
 */
#include "app/crash_log.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <exception>

#include "common/private_dir.hpp"

namespace quorvel::app {
namespace {

std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
  ipc::PanicInfo info{__FILE__, static_cast<unsigned>(__LINE__), 1, "terminate called"};
  // Terminate can also come without an exception, as when a joinable std::thread is destroyed; the
  // fixed text then stays.
  if (std::current_exception()) {
    info = ipc::panic_info_from_current_exception(std::source_location::current());
  }
  ipc::report_panic(info);
  // The entry is written: the abort that follows must not add a second one for its signal.
  std::signal(SIGABRT, SIG_DFL);
  // The abort below is reached only when there is no earlier handler or it returns.
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

}  // namespace

std::string format_crash_entry(std::int64_t seconds, const ipc::PanicInfo& info) {
  std::string entry =
      fmt::format("[{}] PANIC: panicked at {}:{}:{}", seconds, info.file, info.line, info.column);
  if (info.message) entry += ":\n" + *info.message;
  entry += '\n';
  return entry;
}

std::int64_t crash_seconds() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

void append_crash_entry(const std::filesystem::path& file, const std::string& entry) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t written = ::write(fd, entry.data(), entry.size());
  ::close(fd);
}

void install_panic_hook(const std::filesystem::path& log_dir) {
  std::filesystem::path file = log_dir / "crash.log";
  create_private_folder(log_dir);
  // Taken before the new hook is set, so that the closure can still call it.
  ipc::PanicHook previous = ipc::take_panic_hook();
  ipc::set_panic_hook([file, previous](const ipc::PanicInfo& info) {
    append_crash_entry(file, format_crash_entry(crash_seconds(), info));
    previous(info);
  });
  std::terminate_handler before = std::set_terminate(on_terminate);
  // A second install gets on_terminate itself back; storing that would make it call itself without
  // end.
  if (before != on_terminate) previous_terminate = before;
}

}  // namespace quorvel::app
