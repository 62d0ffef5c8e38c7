// The vault folder export and import with 2 KB notes: export beside plain writes of the same
// bytes, an untouched re-import beside a bare walk-and-read of the folder, re-imports with 1 %
// of the files edited and 1 % merged, and the growth of peak memory of each step at two vault
// sizes (it should not grow with the number of notes).
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "exchange/folder_export.hpp"
#include "exchange/folder_import.hpp"
#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

// Resident-set figures of this process from /proc, in KiB.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

// Runs `work` and returns its wall time in ms and how far the peak resident set rose above the
// resident set at its start, in KiB (the peak is reset first).
struct Step {
  double ms;
  long peak_growth_kib;
};
Step measure(const std::function<void()>& work);

// The median time of three runs (the machine may be shared), with the largest peak growth.
Step median_of_three(const std::function<void()>& work) {
  std::vector<Step> steps;
  for (int i = 0; i < 3; ++i) steps.push_back(measure(work));
  std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.ms < b.ms; });
  long peak = 0;
  for (const auto& step : steps) peak = std::max(peak, step.peak_growth_kib);
  return {steps[1].ms, peak};
}
Step measure(const std::function<void()>& work) {
  malloc_trim(0);  // memory freed by earlier steps would otherwise hide this step's growth
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = status_kib("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  work();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return {ms, status_kib("VmHWM:") - before};
}

std::string body_of(std::mt19937& random, std::size_t n) {
  std::string body = fmt::format("# Note {}\n\n", n);
  static const char* words[] = {"alpha", "beta", "gamma", "delta", "notes", "plan", "meeting", "idea", "review", "draft"};
  while (body.size() < 2048) {
    for (int k = 0; k < 11 && body.size() < 2048; ++k) {
      body += words[random() % 10];
      body += ' ';
    }
    body += '\n';
  }
  body.resize(2048);
  body.back() = '\n';
  return body;
}

void set_mtime_later(const fs::path& path, int seconds) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  const timespec times[2] = {status.st_atim, {status.st_mtim.tv_sec + seconds, status.st_mtim.tv_nsec}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void write_plain(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) < 0) std::perror("write");
  ::close(fd);
}

void run(std::size_t count) {
  test::TempDir dir;
  auto state = test::open_state(dir / "vault.sqlite");
  std::mt19937 random(11);
  std::vector<std::string> folders;
  for (int i = 0; i < 20; ++i) {
    auto parent = i < 10 ? std::nullopt : std::optional(folders[static_cast<std::size_t>(i - 10)]);
    folders.push_back(*notes::create_folder(*state, fmt::format("Folder {}", i), parent));
  }
  std::vector<std::string> ids;
  for (std::size_t n = 0; n < count; ++n) {
    ids.push_back(*notes::save_note(*state, {std::nullopt, fmt::format("Note {}", n), body_of(random, n),
                                             folders[n % folders.size()], std::vector<std::string>{"bench"}}));
  }
  const auto out = dir / "exchange";

  const Step exported = median_of_three([&] { (void)exchange::export_vault_to_dir(*state, out.string()); });

  // The floor: the same files' bytes written with plain writes into a fresh folder.
  std::vector<std::pair<fs::path, std::string>> files;
  std::uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes += content.size();
    files.emplace_back(fs::relative(entry.path(), out), std::move(content));
  }
  const auto plain_dir = dir / "plain";
  for (const auto& [relative, content] : files) fs::create_directories((plain_dir / relative).parent_path());
  const Step plain = median_of_three([&] {
    for (const auto& [relative, content] : files) write_plain(plain_dir / relative, content);
  });
  files.clear();
  files.shrink_to_fit();

  const Step untouched = median_of_three([&] { (void)exchange::import_vault_from_dir(*state, out.string()); });
  std::uint64_t read_bytes = 0;
  const Step walk = median_of_three([&] {
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      read_bytes += content.size();
    }
  });

  // 1 % of the files edited outside, the vault untouched: the files win.
  const std::size_t one_percent = std::max<std::size_t>(1, count / 100);
  std::vector<fs::path> note_files;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    const auto relative = fs::relative(entry.path(), out).string();
    if (entry.is_regular_file() && entry.path().extension() == ".md" && !relative.starts_with(".")) {
      note_files.push_back(entry.path());
    }
  }
  std::sort(note_files.begin(), note_files.end());
  for (std::size_t i = 0; i < one_percent; ++i) {
    std::ofstream(note_files[i], std::ios::app) << "edited outside\n";
    set_mtime_later(note_files[i], 60);
  }
  exchange::ImportSummary edited_summary;
  const Step edited = measure([&] { edited_summary = *exchange::import_vault_from_dir(*state, out.string()); });

  // Another 1 %: changed in the vault and in the file, merged by git.
  std::size_t merged_count = 0;
  for (std::size_t i = one_percent; i < 2 * one_percent; ++i) {
    std::ifstream in(note_files[i]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find("\nid: ") + 5;
    const std::string id = text.substr(at, text.find('\n', at) - at);
    auto note = *notes::load_note(*state, id);
    (void)notes::save_note(*state, {id, note.title, "vault line\n" + note.body, note.folder_id, note.tags});
    std::ofstream(note_files[i], std::ios::app) << "file line\n";
    set_mtime_later(note_files[i], 120);
    ++merged_count;
  }
  exchange::ImportSummary merged_summary;
  const Step merged = measure([&] { merged_summary = *exchange::import_vault_from_dir(*state, out.string()); });

  fmt::print("{} notes of 2 KB in 20 folders ({:.1f} MB written by the export)\n", count, static_cast<double>(bytes) / 1e6);
  fmt::print("  export                 {:8.0f} ms   plain writes of the same bytes {:6.0f} ms   ratio {:4.2f} (goal < 3)   peak +{} KiB\n",
             exported.ms, plain.ms, exported.ms / plain.ms, exported.peak_growth_kib);
  fmt::print("  untouched re-import    {:8.0f} ms   bare walk-and-read             {:6.0f} ms   ratio {:4.2f} (goal < 2)   peak +{} KiB\n",
             untouched.ms, walk.ms, untouched.ms / walk.ms, untouched.peak_growth_kib);
  fmt::print("  re-import, 1 % edited  {:8.0f} ms   ({} updated, {} unchanged)   peak +{} KiB\n", edited.ms,
             edited_summary.imported_notes, edited_summary.unchanged_skipped, edited.peak_growth_kib);
  // The files that won the step before stay changed on both sides, so they merge again too.
  fmt::print("  re-import, 1 % merged  {:8.0f} ms   ({} changed on both sides; {} written, {} conflicts)   peak +{} KiB\n",
             merged.ms, merged_count, merged_summary.imported_notes, merged_summary.conflicts, merged.peak_growth_kib);
}

}  // namespace

int main() {
  // Two sizes, so that memory that grows with the vault shows.
  run(1000);
  run(10000);
}
