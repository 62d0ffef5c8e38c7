#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/process.hpp"
#include "common/text.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::test {

inline void write_text(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets a file's modification time to `ms` milliseconds after the epoch.
inline void set_mtime_ms(const std::filesystem::path& path, std::int64_t ms) {
  const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) std::abort();
}

inline std::int64_t mtime_of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

// What `git merge-file -p` prints for three texts under the given labels, and whether it
// reported conflicts.
struct GitMerge {
  std::string text;
  bool conflicts = false;
};
inline GitMerge git_merge_file(const std::string& current, const std::string& base, const std::string& other,
                               const std::string& current_label, const std::string& base_label,
                               const std::string& other_label) {
  TempDir dir;
  write_text(dir / "current", current);
  write_text(dir / "base", base);
  write_text(dir / "other", other);
  auto out = run_and_wait("git", {"merge-file", "-p", "-L", current_label, "-L", base_label, "-L", other_label,
                                  (dir / "current").string(), (dir / "base").string(), (dir / "other").string()});
  if (!out || !out->exit_code) return {};
  return {utf8_lossy(out->standard_output), *out->exit_code != 0};
}

// Whether a merge left anything of its own in a temporary folder.
inline bool no_merge_files_left(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("qvl-")) return false;
  }
  return true;
}

}  // namespace quorvel::test
