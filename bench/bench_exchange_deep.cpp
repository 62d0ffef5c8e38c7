// The import of deeply nested exchange folders: a chain of folders with a note at every 100th
// level and at the bottom, imported into a fresh vault (which makes a vault folder per level),
// beside a bare walk of the same tree with descriptors (open each folder from the one above,
// list it) as the floor. The time per level should stay flat as the depth grows.
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "exchange/folder_import.hpp"
#include "support/deep_folder.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Processor time (user and system) of this process so far, in ms: on a shared machine it shows
// the import's own cost where the wall time also holds waits for the processor.
double cpu_ms() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Opens every folder of the chain from the one above and lists it: what any walk must do.
double bare_walk_ms(const fs::path& top) {
  const auto start = std::chrono::steady_clock::now();
  int current = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (current >= 0) {
    DIR* listing = ::fdopendir(::fcntl(current, F_DUPFD_CLOEXEC, 0));
    bool has_child = false;
    while (const dirent* entry = ::readdir(listing))
      has_child |= std::string_view(entry->d_name) == "d";
    ::closedir(listing);
    const int next =
        has_child ? ::openat(current, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    ::close(current);
    current = next;
  }
  return ms_since(start);
}

void run(int depth) {
  test::TempDir dir;
  auto state = test::open_state(dir / "vault.sqlite");
  const auto tree = dir / "exchange";
  fs::create_directories(tree);
  int notes = 0;
  test::make_deep_folder(tree, depth, "d", [&](int fd, int level) {
    if (level % 100 == 0 || level == depth) {
      test::write_file_at(fd, "level.md",
                          fmt::format("---\ntitle: Level {}\n---\n\nat level {}\n", level, level));
      ++notes;
    }
  });
  const double floor_ms = bare_walk_ms(tree);
  const double cpu_before = cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  auto summary = exchange::import_vault_from_dir(*state, tree.string());
  const double import_ms = ms_since(start);
  const double import_cpu_ms = cpu_ms() - cpu_before;
  test::flatten_deep_folder(tree, "d");
  if (!summary) {
    fmt::print("depth {:6}: import failed: {}\n", depth, summary.error().message());
    return;
  }
  fmt::print(
      "depth {:6}: import {:8.1f} ms, processor {:8.1f} ms ({} of {} notes, {:6.1f} µs per level)  "
      " "
      "bare walk {:6.1f} ms   ratio {:6.1f}\n",
      depth, import_ms, import_cpu_ms, summary->created_notes, notes, import_ms * 1000 / depth,
      floor_ms, import_ms / floor_ms);
}

}  // namespace

int main() {
  fmt::print("Import of a folder chain (goal: depth 10,000 under 2 s)\n");
  for (int depth : {1000, 2000, 4000, 10000}) run(depth);
}
