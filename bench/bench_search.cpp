// Search, backlinks and the tag list as a vault grows (1,000, 10,000 and 100,000 notes, measured
// in turns), and the peak memory of a large attachment.
#include <fmt/format.h>

#include "timing.hpp"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "common/base64.hpp"
#include "notes/attachments.hpp"
#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "notes/search.hpp"
#include "scale_vault.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"

namespace {

using quorvel::bench::median_ms;

using namespace quorvel;

// One row of the printed table: a vault's note count and the median milliseconds of each query on
// it. `measure` fills it by position, so the field order must match the braces there.
struct Figures {
  std::size_t notes;
  double rare_word;
  double one_letter;
  double two_letters;
  double backlinks;
  double tags;
};

// Members are destroyed in reverse order, so `state` goes before the temporary folder that holds
// its database file. Keep `dir` declared first.
struct Vault {
  std::size_t notes;
  test::TempDir dir;
  std::unique_ptr<vault::AppState> state;
};

// The generator starts from the same seed on each call, which keeps the draws repeatable between
// runs. A note that fails to save aborts the program, since the timings would otherwise describe a
// smaller vault.
std::unique_ptr<Vault> make_vault(std::size_t count) {
  auto made = std::make_unique<Vault>();
  made->notes = count;
  made->state = test::open_state(made->dir / "vault.sqlite");
  std::mt19937 random(3);
  const auto words = bench::vocabulary(random);
  for (std::size_t i = 0; i < count; ++i) {
    std::string body = bench::body_of(random, words);
    // Puts the rare word into exactly ten notes at each size used: with 1,000 notes the step is
    // 100, so notes 0, 100, up to 900 get it. `measure` checks for ten. The count must be a
    // multiple of ten: 1,005 would give eleven, and below ten the step is zero.
    if (i % (count / 10) == 0) body += " quorvelrareword";
    std::vector<std::string> tags = {"t" + std::to_string(random() % 50), "t" + std::to_string(random() % 50)};
    if (!notes::save_note(*made->state, {std::nullopt, "Note " + std::to_string(i), body, std::nullopt, tags})) {
      std::abort();
    }
  }
  return made;
}

// The median time of `work` on each vault, the runs taken in turns over the vaults so that load
// coming and going on a shared machine weighs on every size alike.
std::vector<double> medians_in_turns(const std::vector<std::unique_ptr<Vault>>& vaults, int runs,
                                     const std::function<void(vault::AppState&)>& work) {
  std::vector<std::vector<double>> times(vaults.size());
  for (int run = 0; run < runs; ++run) {
    for (std::size_t v = 0; v < vaults.size(); ++v) {
      times[v].push_back(median_ms(1, [&] { work(*vaults[v]->state); }));
    }
  }
  std::vector<double> medians;
  for (auto& sizes : times) {
    std::sort(sizes.begin(), sizes.end());
    // With the odd run counts used, 21 and 7, this is the exact middle, index 10 or 3. An even
    // count would take the upper of the two middle times, and `runs` must be at least 1.
    medians.push_back(sizes[sizes.size() / 2]);
  }
  return medians;
}

// Each list of medians comes back in the order of `vaults`, so index `v` means the same vault in
// all five.
std::vector<Figures> measure(const std::vector<std::unique_ptr<Vault>>& vaults) {
  const auto rare_word = medians_in_turns(vaults, 21, [](vault::AppState& state) {
    if (notes::search_notes(state, "quorvelrareword")->size() != 10) std::abort();
  });
  const auto one_letter = medians_in_turns(vaults, 21, [](vault::AppState& state) { (void)notes::search_notes(state, "q"); });
  const auto two_letters = medians_in_turns(vaults, 21, [](vault::AppState& state) { (void)notes::search_notes(state, "qu"); });
  // Notes are numbered from 0, so this title exists even in the smallest vault.
  const auto backlinks = medians_in_turns(vaults, 7, [](vault::AppState& state) { (void)notes::list_backlinks(state, "Note 17"); });
  const auto tags = medians_in_turns(vaults, 7, [](vault::AppState& state) { (void)notes::list_tags(state); });
  std::vector<Figures> rows;
  for (std::size_t v = 0; v < vaults.size(); ++v) {
    rows.push_back({vaults[v]->notes, rare_word[v], one_letter[v], two_letters[v], backlinks[v], tags[v]});
  }
  return rows;
}

// The kernel's figure is a high-water mark in KiB on Linux: it doesn't fall when memory is freed,
// so a later reading is never below an earlier one.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Saves and loads a 50 MB attachment in a child process and reports its peak memory over the
// baseline, in multiples of the file's size.
void attachment_memory() {
  constexpr std::size_t kSize = 50u << 20;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    test::TempDir dir;
    auto state = test::open_state(dir / "vault.sqlite");
    const std::string note = *notes::save_note(*state, {std::nullopt, "t", "b", std::nullopt, std::nullopt});
    std::string encoded;
    {
      Bytes file(kSize);
      // The factor is odd, so the bytes run through all 256 values before repeating; index 2 gives
      // 262, stored as 6.
      for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 131);
      encoded = base64_encode_standard(file);
    }
    const long before = peak_rss_kib();
    auto saved = notes::save_attachment(*state, note, "big.bin", "application/octet-stream", encoded);
    const long after_save = peak_rss_kib();
    encoded.clear();
    encoded.shrink_to_fit();
    auto loaded = notes::load_attachment(*state, saved->id);
    const long after_load = peak_rss_kib();
    // The file's size in KiB, 51,200, to match the unit of the peaks: growth of 102,400 KiB prints
    // as 2.0x.
    const double mb = static_cast<double>(kSize) / 1024.0;
    const std::string line = fmt::format(
        "50 MB attachment: peak memory over the Base64 text held by the caller: save {:.1f}x, "
        "load {:.1f}x the file size\n",
        static_cast<double>(after_save - before) / mb, static_cast<double>(after_load - before) / mb);
    (void)loaded;
    (void)!write(pipe_ends[1], line.data(), line.size());
    // Leaves without flushing stdio, so table text still buffered from the parent isn't printed
    // twice. The result therefore goes through the pipe with `write`.
    _exit(0);
  }
  // The parent must drop its own write end, or `read` would block forever if the child died before
  // writing.
  close(pipe_ends[1]);
  char buffer[512];
  const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
  if (n > 0) fmt::print("{}", std::string_view(buffer, static_cast<std::size_t>(n)));
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
}

}  // namespace

int main() {
  std::vector<std::unique_ptr<Vault>> vaults;
  for (std::size_t n : {1000u, 10000u, 100000u}) vaults.push_back(make_vault(n));
  const auto rows = measure(vaults);
  // Closes the vaults before the fork, so the child doesn't start with them open. The rows hold
  // plain numbers and stay valid.
  vaults.clear();
  fmt::print("notes of 2 KB   rare word   one letter   two letters   backlinks   list_tags   (median ms)\n");
  for (const auto& r : rows) {
    fmt::print("{:>9}   {:9.2f}   {:10.2f}   {:11.2f}   {:9.1f}   {:9.1f}\n", r.notes, r.rare_word, r.one_letter,
               r.two_letters, r.backlinks, r.tags);
  }
  // Indexes 1 and 2 are the 10,000 and 100,000 note vaults, following the order of the sizes
  // above.
  const auto& mid = rows[1];
  const auto& big = rows[2];
  fmt::print(
      "100,000 / 10,000 notes: rare word {:.2f}x, one letter {:.2f}x, two letters {:.2f}x, backlinks {:.2f}x "
      "(goal <= 5x)\n",
      big.rare_word / mid.rare_word, big.one_letter / mid.one_letter, big.two_letters / mid.two_letters,
      big.backlinks / mid.backlinks);
  fmt::print("one letter at 100,000 notes: {:.2f} ms (goal < 100 ms)\n", big.one_letter);
  fmt::print("one-word search at 100,000 notes: {:.2f} ms (goal < 50 ms)\n", big.rare_word);
  attachment_memory();
  return 0;
}
