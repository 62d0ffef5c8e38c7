#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "ipc/panic.hpp"

namespace quorvel::app {

// "[seconds] PANIC: panicked at file:line:column" and, when the panic has a text, ":", a line
// feed and the text; then a line feed.
std::string format_crash_entry(std::int64_t seconds, const ipc::PanicInfo& info);

// Whole seconds of the wall clock since the epoch; 0 before it.
std::int64_t crash_seconds();

// Appends the entry with one write so entries of concurrent panics never interleave. The file is
// created owner-only; a failure loses the entry and is not reported.
void append_crash_entry(const std::filesystem::path& file, const std::string& entry);

// From here on every panic, and every exception that ends the process, appends an entry to
// "crash.log" in `log_dir` before the previous behaviour runs. The folder is created now (owner
// only) and never again.
void install_panic_hook(const std::filesystem::path& log_dir);

}  // namespace quorvel::app
