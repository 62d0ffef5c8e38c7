#pragma once

#include <filesystem>

namespace quorvel::app {

// From here on a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) appends one crash-log
// entry to `file` and then takes its default action, so the process still ends as it would have
// (and leaves a core where the system keeps them). The entry has the form of a panic's, at an
// unknown location, with the signal as its message. Call once, from the main thread.
void install_fatal_signal_log(const std::filesystem::path& file);

// The entry's message: "fatal signal SIGSEGV (11)" and, for a fault the kernel reported, the
// faulting address (", address 0x…"). Returns the length written, cut at `capacity`.
std::size_t format_signal_message(int signal, const void* address, bool fault, char* out, std::size_t capacity);

}  // namespace quorvel::app
