// The read and save paths of a vault of 1,000, 10,000 and 100,000 notes of 2 KB, each beside its
// floor measured in the same run: the list, the tags, search, backlinks, the first save on a fresh
// connection, save scaling and the encoding of the list's reply. At 100,000 notes the list is also
// taken as the window takes it at unlock: the first command of a fresh process on a new
// connection, on a thread of its own, with the heap handed back after each large reply.
//
// The vaults are made once (through the notes service) into build/bench-vaults and reused; the
// saves run on a copy, so the cached vaults never change. Each run hashes the replies of the
// read commands and compares them with the digests the first run stored beside the vaults: a
// change of speed must not change a byte of what the page receives.
#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ipc/heap.hpp"
#include "ipc/reply.hpp"
#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "notes/search.hpp"
#include "store/db.hpp"
#include "support/open_vault.hpp"
#include "scale_vault.hpp"
#include "timing.hpp"

namespace {

using namespace quorvel;
using bench::body_of;
using bench::cache_dir;
using bench::cached_vault;
using bench::copy_vault;
using bench::median_ms;
using bench::vocabulary;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string sha256_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

template <class T>
std::string reply_text(T&& result) {
  return ipc::reply_from(std::forward<T>(result)).json;
}

// Time to write `bytes` to a new file: what any encoder has to be compared with.
double file_write_ms(const std::string& bytes) {
  const fs::path file = fs::temp_directory_path() / fmt::format("quorvel-bench-write-{}", getpid());
  const double ms = median_ms(7, [&] {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  fs::remove(file);
  return ms;
}

// Waits until the file's written pages are on the disk.
void flush_to_disk(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Proportional set size of this process, in MiB.
double pss_mib() {
  std::ifstream in("/proc/self/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Pss:")) return std::stod(line.substr(4)) / 1024.0;
  }
  return 0;
}

struct UnlockList {
  double first = 0, again = 0;
};
UnlockList measure_list_after_unlock(const fs::path& vault);

struct Figures {
  std::size_t notes = 0;
  double pss_open = 0, pss_after_list = 0, pss_released = 0;
  double list = 0, list_encode = 0, list_write = 0, list_mb = 0;
  double tags = 0, one_letter = 0, backlinks = 0;
  double first_save = 0, later_save = 0, save_p50 = 0;
  double unlock_list = 0, unlock_list_again = 0;
  std::map<std::string, std::string> digests;
};

Figures measure(std::size_t count, const fs::path& work) {
  Figures f;
  f.notes = count;
  const fs::path vault = cached_vault(count);
  {
    // A first open may add what this build keeps beside the tables; that is not measured.
    auto warm = test::open_state(vault);
  }
  auto state = test::open_state(vault);
  const int runs = count >= 100000 ? 7 : 11;
  f.pss_open = pss_mib();
  {
    // Memory the core keeps after serving the list once: the reply is gone, its work freed.
    std::size_t reply_bytes = reply_text(notes::list_notes(*state, std::nullopt)).size();
    f.pss_after_list = pss_mib();
    ipc::release_freed_heap(reply_bytes);
    f.pss_released = pss_mib();
  }

  // Two calls first, not counted: they read what they need from the disk into the page cache,
  // which every later call of a session finds there.
  for (int i = 0; i < 2; ++i) (void)notes::list_notes(*state, std::nullopt);
  f.list = median_ms(runs, [&] { (void)notes::list_notes(*state, std::nullopt); });
  if (count >= 100000) {
    std::vector<double> firsts, agains;
    for (int i = 0; i < 3; ++i) {
      const UnlockList unlocked = measure_list_after_unlock(vault);
      firsts.push_back(unlocked.first);
      agains.push_back(unlocked.again);
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(agains.begin(), agains.end());
    f.unlock_list = firsts[1];
    f.unlock_list_again = agains[1];
  }
  const std::string list_json = reply_text(notes::list_notes(*state, std::nullopt));
  f.list_mb = static_cast<double>(list_json.size()) / 1e6;
  // The encoding alone: the rows are read outside the timed part.
  {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      auto rows = notes::list_notes(*state, std::nullopt);
      const auto start = Clock::now();
      const std::string json = reply_text(std::move(rows));
      times.push_back(ms_since(start));
    }
    std::sort(times.begin(), times.end());
    f.list_encode = times[times.size() / 2];
  }
  f.list_write = file_write_ms(list_json);
  (void)notes::list_tags(*state);
  f.tags = median_ms(runs, [&] { (void)notes::list_tags(*state); });
  (void)notes::search_notes(*state, "q");
  f.one_letter = median_ms(runs, [&] { (void)notes::search_notes(*state, "q"); });
  (void)notes::list_backlinks(*state, "Note 17");
  f.backlinks = median_ms(11, [&] { (void)notes::list_backlinks(*state, "Note 17"); });

  f.digests["list_notes"] = sha256_hex(list_json);
  auto folders = notes::list_folders(*state);
  f.digests["list_notes folder"] = sha256_hex(reply_text(notes::list_notes(*state, folders->at(3).id)));
  f.digests["list_notes_by_tag"] = sha256_hex(reply_text(notes::list_notes_by_tag(*state, "t7")));
  f.digests["list_trashed_notes"] = sha256_hex(reply_text(notes::list_trashed_notes(*state)));
  f.digests["list_tags"] = sha256_hex(reply_text(notes::list_tags(*state)));
  f.digests["search q"] = sha256_hex(reply_text(notes::search_notes(*state, "q")));
  f.digests["search ab"] = sha256_hex(reply_text(notes::search_notes(*state, "ab")));
  f.digests["search rare"] = sha256_hex(reply_text(notes::search_notes(*state, "quorvelrareword")));
  f.digests["list_backlinks"] = sha256_hex(reply_text(notes::list_backlinks(*state, "Note 17")));
  f.digests["list_backlinks none"] = sha256_hex(reply_text(notes::list_backlinks(*state, "no such note")));
  const std::vector<std::string> ids = [&] {
    std::vector<std::string> out;
    const auto listed = notes::list_notes(*state, std::nullopt);
    for (const auto& note : *listed) out.push_back(note.id);
    return out;
  }();
  state.reset();

  // Saves run on a copy; the first save of a fresh connection against the later ones. The copy
  // goes to the disk first: written back while the saves run, its pages held up their commits.
  // A first save is one sample per connection, so nine connections give its median.
  const fs::path copy = copy_vault(vault, work / fmt::format("save-{}", count));
  flush_to_disk(copy);
  std::mt19937 random(11);
  std::mt19937 word_random(5);
  const auto words = vocabulary(word_random);
  std::vector<double> firsts, laters;
  for (int round = 0; round < 9; ++round) {
    auto fresh = test::open_state(copy);
    const auto& id = ids[random() % ids.size()];
    const auto start = Clock::now();
    if (!notes::save_note(*fresh, {id, "edited", body_of(random, words), std::nullopt, std::nullopt})) std::abort();
    firsts.push_back(ms_since(start));
    for (int i = 0; i < 20; ++i) {
      const auto& other = ids[random() % ids.size()];
      const auto t0 = Clock::now();
      if (!notes::save_note(*fresh, {other, "edited", body_of(random, words), std::nullopt, std::nullopt})) {
        std::abort();
      }
      laters.push_back(ms_since(t0));
    }
  }
  std::sort(firsts.begin(), firsts.end());
  std::sort(laters.begin(), laters.end());
  f.first_save = firsts[firsts.size() / 2];
  f.later_save = laters[laters.size() / 2];
  {
    auto saving = test::open_state(copy);
    (void)notes::save_note(*saving, {ids[0], "edited", body_of(random, words), std::nullopt, std::nullopt});
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) {
      const auto& id = ids[random() % ids.size()];
      const std::string body = body_of(random, words);
      const auto t0 = Clock::now();
      if (!notes::save_note(*saving, {id, "edited", body, std::nullopt, std::nullopt})) std::abort();
      times.push_back(ms_since(t0));
    }
    std::sort(times.begin(), times.end());
    f.save_p50 = times[times.size() / 2];
  }
  fs::remove_all(work / fmt::format("save-{}", count));
  return f;
}

// The window's unlock in this fresh process: open the vault, then on the commands thread the
// list, its reply and the heap handed back, then the short lists, and the list once more. Prints
// the two list times.
int list_after_unlock(const fs::path& vault) {
  double first = 0, again = 0;
  std::thread commands([&] {
    auto state = test::open_state(vault);
    const auto listed = [&] {
      const auto start = Clock::now();
      auto rows = notes::list_notes(*state, std::nullopt);
      const double ms = ms_since(start);
      const std::size_t bytes = reply_text(std::move(rows)).size();
      ipc::release_freed_heap(bytes);
      return ms;
    };
    first = listed();
    (void)reply_text(notes::list_folders(*state));
    (void)reply_text(notes::list_tags(*state));
    again = listed();
  });
  commands.join();
  fmt::print("{:.3f} {:.3f}\n", first, again);
  return 0;
}

// Runs list_after_unlock in a new process of this program.
UnlockList measure_list_after_unlock(const fs::path& vault) {
  ::setenv("QUORVEL_BENCH_UNLOCK_LIST", vault.c_str(), 1);
  UnlockList figures;
  const std::string program = fmt::format("'{}'", fs::read_symlink("/proc/self/exe").string());
  if (FILE* child = ::popen(program.c_str(), "r")) {
    if (std::fscanf(child, "%lf %lf", &figures.first, &figures.again) != 2) figures = {};
    ::pclose(child);
  }
  ::unsetenv("QUORVEL_BENCH_UNLOCK_LIST");
  return figures;
}

// Compares the replies' digests with those stored by the first run over the same cached vault.
bool check_digests(const Figures& f) {
  const fs::path file = cache_dir() / fmt::format("digests-{}.txt", f.notes);
  if (!fs::exists(file)) {
    std::ofstream out(file);
    for (const auto& [name, digest] : f.digests) out << name << '\t' << digest << '\n';
    fmt::print("{:>7} notes: reply digests stored in {} for later runs\n", f.notes, file.string());
    return true;
  }
  std::map<std::string, std::string> stored;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos) stored[line.substr(0, tab)] = line.substr(tab + 1);
  }
  bool same = true;
  for (const auto& [name, digest] : f.digests) {
    if (stored.count(name) && stored[name] != digest) {
      fmt::print("{:>7} notes: the {} reply CHANGED\n", f.notes, name);
      same = false;
    }
  }
  fmt::print("{:>7} notes: {} replies {} the stored digests\n", f.notes, f.digests.size(),
             same ? "byte-identical to" : "DIFFER from");
  return same;
}

}  // namespace

int main() {
  if (const char* vault = std::getenv("QUORVEL_BENCH_UNLOCK_LIST")) return list_after_unlock(vault);
  const fs::path work = cache_dir() / fmt::format("work-{}", getpid());
  // QUORVEL_BENCH_ONLY=1000 (say) measures one size alone while working on a path.
  if (const char* only = std::getenv("QUORVEL_BENCH_ONLY")) {
    const Figures f = measure(std::stoul(only), work);
    fs::remove_all(work);
    fmt::print("{} notes: PSS open {:.0f} MiB, after list {:.0f} MiB, released {:.0f} MiB\n", f.notes, f.pss_open,
               f.pss_after_list, f.pss_released);
    fmt::print("{} notes: list {:.2f} ms, encode {:.2f} ms, file write {:.2f} ms, tags {:.2f} ms, search q {:.2f} ms, "
               "backlinks {:.3f} ms, first save {:.2f} ms, later save {:.2f} ms, save p50 {:.2f} ms\n",
               f.notes, f.list, f.list_encode, f.list_write, f.tags, f.one_letter, f.backlinks, f.first_save,
               f.later_save, f.save_p50);
    if (f.unlock_list > 0) {
      fmt::print("{} notes: list after an unlock {:.2f} ms, the next list there {:.2f} ms\n", f.notes, f.unlock_list,
                 f.unlock_list_again);
    }
    return check_digests(f) ? 0 : 1;
  }
  std::vector<Figures> rows;
  for (std::size_t n : {1000u, 10000u, 100000u}) rows.push_back(measure(n, work));
  fs::remove_all(work);
  fmt::print("\nnotes of 2 KB   list_notes  reply MB  encode  file write  list_tags  search q  backlinks"
             "  first save  later save  save p50   (median ms)\n");
  for (const auto& r : rows) {
    fmt::print("{:>9}   {:10.1f}  {:8.2f}  {:6.1f}  {:10.1f}  {:9.1f}  {:8.2f}  {:9.3f}  {:10.2f}  {:10.2f}  {:8.2f}\n",
               r.notes, r.list, r.list_mb, r.list_encode, r.list_write, r.tags, r.one_letter, r.backlinks,
               r.first_save, r.later_save, r.save_p50);
  }
  const Figures& mid = rows[1];
  const Figures& big = rows[2];
  fmt::print("\nat 100,000 notes (goals in brackets):\n");
  fmt::print("  list_notes in the service: {:.1f} ms (< 100 ms)\n", big.list);
  fmt::print("  list_notes reply encoding / writing the same {:.1f} MB to a file: {:.2f}x (< 2x)\n", big.list_mb,
             big.list_encode / big.list_write);
  fmt::print("  list_notes as the window's first command after an unlock (fresh process, new connection) / "
             "warm in the service: {:.2f}x ({:.1f} ms; the next list in that process {:.1f} ms)\n",
             big.unlock_list / big.list, big.unlock_list, big.unlock_list_again);
  fmt::print("  list_tags: {:.1f} ms (< 100 ms)\n", big.tags);
  fmt::print("  search, one-letter prefix: {:.1f} ms (< 100 ms); 100,000 / 10,000 notes: {:.2f}x (<= 5x)\n",
             big.one_letter, big.one_letter / mid.one_letter);
  fmt::print("  backlinks, 100,000 / 10,000 notes: {:.2f}x (<= 5x)\n", big.backlinks / mid.backlinks);
  fmt::print("  first save_note on a fresh connection / a later save: {:.2f}x (< 2x)\n",
             big.first_save / big.later_save);
  fmt::print("  save_note p50, 100,000 / 1,000 notes: {:.2f}x (<= 1.2x)\n", big.save_p50 / rows[0].save_p50);
  fmt::print("  memory of the core (PSS) with the vault open {:.0f} MiB; after one list_notes reply {:.0f} MiB; "
             "after handing freed heap back {:.0f} MiB\n",
             big.pss_open, big.pss_after_list, big.pss_released);
  bool same = true;
  for (const auto& r : rows) same = check_digests(r) && same;
  return same ? 0 : 1;
}
