#include "app/fatal_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quorvel::app {
namespace {

// Everything the handler needs is ready before it can run: it may only call functions that are
// safe in a signal handler (open, write, close, clock_gettime, sigaction, raise) and must not
// allocate.
constexpr std::size_t kPathCapacity = 4096;
char g_log_path[kPathCapacity] = {};

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "signal";
  }
}

// Appends text to a fixed buffer, cutting what does not fit.
struct Text {
  char* out;
  std::size_t capacity;
  std::size_t length = 0;

  void put(const char* text) {
    for (; *text != '\0' && length < capacity; ++text) out[length++] = *text;
  }
  void put_decimal(std::uint64_t value) {
    char digits[24];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0 && length < capacity) out[length++] = digits[--count];
  }
  void put_hex(std::uintptr_t value) {
    put("0x");
    char digits[2 * sizeof value];
    std::size_t count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value & 0xf];
      value >>= 4;
    } while (value != 0);
    while (count > 0 && length < capacity) out[length++] = digits[--count];
  }
};

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  int saved_errno = errno;
  char entry[512];
  Text text{entry, sizeof entry};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  text.put("[");
  text.put_decimal(now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec));
  text.put("] PANIC: panicked at <unknown>:0:0:\n");
  // Only a fault the kernel reports names an address; a signal sent by a process carries its
  // sender in the same place.
  bool fault = info != nullptr && info->si_code > 0 && signal != SIGABRT;
  text.length += format_signal_message(signal, fault ? info->si_addr : nullptr, fault, entry + text.length,
                                       sizeof entry - 1 - text.length);
  entry[text.length++] = '\n';

  int fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    [[maybe_unused]] ssize_t written = ::write(fd, entry, text.length);
    ::close(fd);
  }

  // The default action once the handler returns: the signal stays blocked until then.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  errno = saved_errno;
}

}  // namespace

std::size_t format_signal_message(int signal, const void* address, bool fault, char* out, std::size_t capacity) {
  Text text{out, capacity};
  text.put("fatal signal ");
  text.put(signal_name(signal));
  text.put(" (");
  text.put_decimal(static_cast<std::uint64_t>(signal));
  text.put(")");
  if (fault) {
    text.put(", address ");
    text.put_hex(reinterpret_cast<std::uintptr_t>(address));
  }
  return text.length;
}

void install_fatal_signal_log(const std::filesystem::path& file) {
  const std::string& path = file.native();
  if (path.size() >= kPathCapacity) return;  // such a path could not be opened anyway
  std::memcpy(g_log_path, path.c_str(), path.size() + 1);

  // A stack overflow leaves no stack for the handler: it runs on a stack of its own.
  constexpr std::size_t kAltStackBytes = 64 * 1024;
  static void* alt_stack = std::malloc(kAltStackBytes);
  if (alt_stack != nullptr) {
    stack_t stack{};
    stack.ss_sp = alt_stack;
    stack.ss_size = kAltStackBytes;
    ::sigaltstack(&stack, nullptr);
  }

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace quorvel::app
