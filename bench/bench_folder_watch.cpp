// The folder watch: the time from a file written in the watched folder to the note updated in
// the vault (goal: the 800 ms quiet period plus under 200 ms), and the processor time an idle
// watch over 10,000 files takes (goal: under 1 % of one core).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "exchange/folder_export.hpp"
#include "notes/notes.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "sync/auto_sync_fixture.hpp"

namespace {

using namespace quorvel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so it is flushed and closed by the end of this statement and the
  // whole text is in the file before the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// User and system time summed over every thread of the process, so work done on a watch's own
// thread counts as well.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Without an id the call makes the note and returns its new id; with one it rewrites that note.
// The title stays the same, which keeps the exported file name at Watched.md.
std::string save(vault::AppState& state, std::optional<std::string> id, const std::string& body) {
  auto saved = notes::save_note(state, notes::SaveNoteArgs{std::move(id), "Watched", body, std::nullopt, std::nullopt});
  if (!saved) std::abort();
  return *saved;
}

void write_to_vault_latency() {
  test::TempDir dir;
  vault::AppState state;
  state.install(test::open_session(dir / "v.sqlite"));
  const std::string id = save(state, std::nullopt, "start\n");
  const fs::path folder = dir / "exchange";
  test::EventLog app;
  // Declared after the state and the log that start_watch receives, so the handles are destroyed
  // before either of them.
  sync::AutoSyncHandles handles;

  constexpr int kRuns = 7;
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    // Each run edits a fresh export, as an outside editor's first save after an export.
    sync::stop_watch(handles);
    // The old watch is stopped first, so it cannot take this removal and the new export for
    // outside edits.
    fs::remove_all(folder);
    save(state, id, "start\n");
    if (!exchange::export_vault_to_dir(state, folder.string())) std::abort();
    if (!sync::start_watch(app, state, handles, folder.string())) std::abort();
    const std::string body = "edit " + std::to_string(i) + "\n";
    const auto start = std::chrono::steady_clock::now();
    write_file(folder / "Watched.md", "---\nid: " + id + "\ntitle: Watched\n---\n" + body);
    // A time past the export's, as an editor's later save has.
    const std::int64_t ms = now_ms() + 60'000 * (i + 1);
    // Whole seconds for both access and modification time. The lead grows with the run, from 60 s
    // in run 0 to 420 s in run 6.
    const timespec stamp[2] = {{ms / 1000, 0}, {ms / 1000, 0}};
    ::utimensat(AT_FDCWD, (folder / "Watched.md").c_str(), stamp, 0);
    // The log is shared by all runs, so the awaited count is cumulative: 1 in run 0, 7 in run 6.
    app.wait_for(static_cast<std::size_t>(i + 1));
    const auto end = std::chrono::steady_clock::now();
    auto note = notes::load_note(state, id);
    if (!note || note->body != body) {
      fmt::print("  run {}: the note was not updated\n", i);
      continue;
    }
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  sync::stop_watch(handles);
  std::sort(times.begin(), times.end());
  if (times.empty()) return;
  // With all 7 runs kept this is index 3, the fourth smallest; an even number of runs gives the
  // upper of the middle two.
  const double median = times[times.size() / 2];
  fmt::print("file write -> note updated in the vault: median {:.0f} ms over {} runs (min {:.0f}, max {:.0f})\n",
             median, times.size(), times.front(), times.back());
  fmt::print("  beyond the 800 ms quiet period: {:.0f} ms (goal: under 200 ms)\n", median - 800);
}

void idle_watch_cpu(int files, std::chrono::seconds window) {
  test::TempDir dir;
  vault::AppState state;
  const fs::path folder = dir / "exchange";
  for (int i = 0; i < files; ++i) {
    // Integer division puts 100 files in each folder: note 250 lands in folder-002.
    write_file(folder / fmt::format("folder-{:03}", i / 100) / fmt::format("note-{:05}.md", i), "a note\n");
  }
  test::EventLog app;
  sync::AutoSyncHandles handles;
  const auto started = std::chrono::steady_clock::now();
  if (!sync::start_watch(app, state, handles, folder.string())) std::abort();
  const double setup_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

  // Read once start_watch has returned, so the set-up work done in that call stays out of the idle
  // figure.
  const double cpu_before = process_cpu_seconds();
  const auto wall_before = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(window);
  const double cpu = process_cpu_seconds() - cpu_before;
  // The measured time is the divisor, since a sleep may last longer than asked. For example, 0.03
  // s of processor time over 15 s is 0.2 %, or 2 ms per second.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  sync::stop_watch(handles);
  fmt::print("idle watch over {} files in {} folders: set-up {:.0f} ms; {:.3f} % of one core over {:.0f} s "
             "({:.2f} ms of processor time per second; goal: under 1 %); {} imports\n",
             files, files / 100 + 1, setup_ms, 100.0 * cpu / wall, wall, 1000.0 * cpu / wall, app.count());
}

}  // namespace

int main() {
  write_to_vault_latency();
  idle_watch_cpu(10'000, 15s);
  return 0;
}
