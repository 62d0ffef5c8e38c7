// The note document codec against yjs in node, on the same inputs in the same run.
// Inputs: a mostly-ASCII note that we save 2,000 times, and notes in mixed scripts (Latin with
// accents, Cyrillic, CJK, emoji) and in pure CJK that yjs itself saves 1,000 times.
// Other work on the machine moves both sides' times, so the rows are timed in interleaved rounds
// (ours, then yjs, row by row) and the ratio is the median of the rounds' ratios.
// Prints per row our median time, yjs's, the ratio, its spread, and whether the bytes are
// identical.
#include <fmt/core.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "notes/doc.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

namespace doc = quorvel::notes::doc;
using quorvel::Bytes;
using Clock = std::chrono::steady_clock;

// Save n writes as client kFirstClient + n, so the 2,000 saves use 100001 to 102000 and stay clear
// of the client ids used for the timed edits.
constexpr std::uint64_t kFirstClient = 100000;
constexpr int kRounds = 3;

// Builds the same 5,000 ASCII bytes for a given save number on every run. Two saves differ only
// where their own letters land: save 1 puts 'b' at offset 1, save 2 puts 'c' at offset 2, and the
// rest of the text is shared, so a save is a small edit.
std::string note_body(std::size_t save) {
  std::string body;
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "\n", "# heading\n"};
  // The i / 3 term makes the index stay put on every third step: it runs 0, 7, 6, 6, 5, 4, 4 and
  // so on, and the word order repeats after 12 words instead of 8.
  for (std::size_t i = 0; body.size() < 5000; ++i) body += words[(i * 7 + i / 3) % 8];
  body.resize(5000);
  body[save % 4999] = static_cast<char>('a' + save % 26);
  return body;
}

std::string big_body() {
  // 1.5 M UTF-16 units: ASCII, two-byte, three-byte and four-byte (surrogate pair) characters.
  const std::string piece = "lorem ipsum dolor sit amet, \xC3\xBC \xE4\xB8\xAD \xF0\x9F\x98\x80\n";  // 36 units
  std::string body;
  const std::size_t units_per_piece = 36;
  // Adds whole pieces while they fit: 41,666 pieces make 1,499,976 units. The loop after it fills
  // the last 24 units with 'x', which is one unit each, so the total is exact and no character is
  // cut.
  for (std::size_t units = 0; units + units_per_piece <= 1500000; units += units_per_piece) body += piece;
  for (std::size_t units = 1500000 / units_per_piece * units_per_piece; units < 1500000; ++units) body += 'x';
  return body;
}

// Runs the work at least 5 times, then goes on until 200 runs or 400 ms, whichever comes first.
// Work of 1 ms gets 200 runs, work of 10 ms about 40, and work of 500 ms the minimum of 5.
double median_ms(const std::function<void()>& run) {
  std::vector<double> times;
  const auto start = Clock::now();
  while (times.size() < 5 || (times.size() < 200 && Clock::now() - start < std::chrono::milliseconds(400))) {
    const auto t0 = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Takes a copy, so sorting leaves the caller's rounds in order. The values must not be empty; for
// an even count it returns the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

// A file that can't be opened reads as empty bytes, so a missing yjs output counts as different
// from any non-empty output of ours.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const std::filesystem::path& path) {
  Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The length-prefixed log format both sides share: a 4-byte big-endian size before each update.
std::string encode_log(const std::vector<Bytes>& log) {
  std::string out;
  for (const Bytes& update : log) {
    const auto size = static_cast<std::uint32_t>(update.size());
    // Writes the highest byte first: a size of 300 becomes 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(size >> shift));
    out.append(update.begin(), update.end());
  }
  return out;
}

std::vector<Bytes> decode_log(const Bytes& bytes) {
  std::vector<Bytes> out;
  // Reverses encode_log: four bytes are folded into a size, that many bytes become one update, and
  // the position moves past both. A tail shorter than four bytes ends the loop.
  for (std::size_t at = 0; at + 4 <= bytes.size();) {
    std::size_t size = 0;
    for (int k = 0; k < 4; ++k) size = size << 8 | bytes[at + static_cast<std::size_t>(k)];
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
    at += 4 + size;
  }
  return out;
}

// The yjs side as a child process that stays up, so its code is warm in every round as ours is.
class YjsPeer {
 public:
  // Starts node with its stdin and stdout tied to two pipes. When a pipe can't be made, the
  // members keep their defaults and time() returns nothing.
  YjsPeer(const std::filesystem::path& script, const std::filesystem::path& dir) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    // The child must not keep the parent's ends. If it held the write end of its own stdin, it
    // would never see end of file when the parent closes its side.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::string node = "node", script_arg = script.string(), dir_arg = dir.string(), mode = "serve";
    char* argv[] = {node.data(), script_arg.data(), dir_arg.data(), mode.data(), nullptr};
    // The spawn needs writable argument strings that live through the call, hence the named locals
    // above. On failure pid_ goes back to -1, which keeps the destructor from waiting for a child
    // that does not exist.
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends. With from_child[1] still open here, a read from a child
    // that has exited would block instead of reaching end of file.
    close(to_child[0]);
    close(from_child[1]);
    in_ = fdopen(to_child[1], "w");
    out_ = fdopen(from_child[0], "r");
  }
  YjsPeer(const YjsPeer&) = delete;
  YjsPeer& operator=(const YjsPeer&) = delete;
  ~YjsPeer() {
    // Closing the child's stdin comes before the wait, since end of file there is the signal that
    // no more keys will come. Waiting first could block on a child that is still reading.
    if (in_) fclose(in_);
    if (out_) fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // yjs's median time for a row, or nothing when the peer did not answer.
  std::optional<double> time(const std::string& key) {
    if (pid_ <= 0 || !in_ || !out_) return std::nullopt;
    fmt::print(in_, "{}\n", key);
    // Without the flush the key could stay in the stdio buffer while both processes wait for each
    // other.
    fflush(in_);
    std::string line;
    // The character is held as an int so that EOF stays distinct from a 0xFF byte.
    for (int c; (c = fgetc(out_)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    try {
      // An empty or broken line makes the parser throw. That ends in the same message and empty
      // result as a reply without "ms".
      auto reply = nlohmann::json::parse(line);
      if (reply.contains("ms")) return reply["ms"].get<double>();
    } catch (const std::exception&) {
    }
    fmt::print("yjs side did not answer {} (is node and tests/tools/yjs-peer installed?): {}\n",
               key, line);
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

struct Row {
  std::string name;
  std::string key;  // the yjs row with the same input, and its output files
  // Returns the outputs in the order of the yjs files: element i is compared with the file named
  // key, underscore, i and ".out".
  std::function<std::vector<Bytes>()> run;
  // Entry i here and entry i of theirs come from the same round, so they can be divided pair by
  // pair.
  std::vector<double> ours;
  std::vector<double> theirs;
  // Starts true and can only turn false: one differing output in one round marks the row for good.
  bool equal = true;
};

Row make_row(std::string name, std::string key, std::function<std::vector<Bytes>()> run) {
  Row row;
  row.name = std::move(name);
  row.key = std::move(key);
  row.run = std::move(run);
  return row;
}

Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The read, replay and new-document rows of one set of inputs.
void add_text_rows(std::vector<Row>& rows, const std::string& label, const std::string& key_prefix,
                   Bytes state, std::vector<Bytes> log, std::string big, std::uint64_t big_client) {
  // The lambdas in these rows hold their own copies of the inputs, because the rows are run long
  // after this function's parameters are gone.
  rows.push_back(
      make_row(fmt::format("read_body after 1000 saves{}", label), key_prefix + "read_1000",
               [state] { return std::vector<Bytes>{bytes_of(*doc::read_body(state))}; }));
  rows.push_back(
      make_row(fmt::format("replay_updates, 1000-save log{}", label), key_prefix + "replay_1000",
               [log] { return std::vector<Bytes>{bytes_of(*doc::replay_updates(log))}; }));
  rows.push_back(make_row(fmt::format("new_doc_with_body, 1.5 M units{}", label),
                          key_prefix + "new_big", [big, big_client] {
                            return std::vector<Bytes>{
                                doc::detail::new_doc_with_body(big, big_client).state};
                          }));
}

}  // namespace

int main() {
  quorvel::test::TempDir dir;
  const auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/tools/yjs-peer/bench_yjs.js";
  fmt::print("load average at the start: {}\n", load_average());

  // A note saved 2,000 times; states after 100, 1,000 and 2,000 saves and the log of the first 1,000.
  std::map<int, Bytes> states;
  std::vector<Bytes> log;
  auto made = doc::detail::new_doc_with_body(note_body(0), kFirstClient);
  Bytes state = made.state;
  // The new document is the first log entry. With the deltas of saves 1 to 999 the log reaches
  // 1,000 updates.
  log.push_back(made.state);
  for (int save = 1; save <= 2000; ++save) {
    auto replaced = doc::detail::replace_body(state, note_body(static_cast<std::size_t>(save)), kFirstClient + static_cast<std::uint64_t>(save));
    if (!replaced) {
      fmt::print("setup failed: {}\n", replaced.error().message());
      return 1;
    }
    state = std::move(replaced->new_state);
    if (save < 1000) log.push_back(std::move(replaced->delta));
    if (save == 100 || save == 1000 || save == 2000) states[save] = state;
  }
  const std::string next_body = note_body(4242);
  const std::uint64_t next_client = 900000;
  const std::string big = big_body();

  for (auto& [saves, bytes] : states) write_file(dir / fmt::format("state_{}.bin", saves), bytes);
  // The inputs must be on disk before the "make" command runs, and that command must finish before
  // the mixed and CJK files are read below.
  write_file(dir / "log_1000.bin", encode_log(log));
  write_file(dir / "next_body.txt", next_body);
  write_file(dir / "big_body.txt", big);
  // A document's encoding contains its client ids, so both sides must edit under the same ones for
  // the bytes to match.
  write_file(dir / "params.json", nlohmann::json{{"next_client", next_client}, {"big_client", next_client + 1}}.dump());
  const std::string make = "node '" + script.string() + "' '" + dir.path().string() + "' make";
  if (std::system(make.c_str()) != 0) {
    fmt::print("yjs could not make the inputs (is node and tests/tools/yjs-peer installed?)\n");
    return 1;
  }

  std::vector<Row> rows;
  for (auto& [saves, bytes] : states) {
    // Capturing the state by reference works because it refers to an element of the states map,
    // which is declared before the rows and so outlives them.
    rows.push_back(make_row(fmt::format("replace_body, 5 KB note after {} saves", saves),
                            fmt::format("replace_{}", saves), [&bytes, &next_body, next_client] {
                              auto replaced =
                                  *doc::detail::replace_body(bytes, next_body, next_client);
                              return std::vector<Bytes>{replaced.new_state, replaced.delta};
                            }));
  }
  add_text_rows(rows, "", "", states[1000], log, big, next_client + 1);
  for (const std::string script_name : {"mixed", "cjk"}) {
    const std::string label = script_name == "mixed" ? ", mixed scripts" : ", pure CJK";
    const std::string prefix = script_name + "_";
    const Bytes yjs_state = read_file(dir / (prefix + "state_1000.bin"));
    const std::string yjs_next = read_text(dir / (prefix + "next_body.txt"));
    // Unlike the rows above, this one copies its inputs: yjs_state and yjs_next end with the loop
    // iteration.
    rows.push_back(make_row("replace_body after 1000 saves" + label, prefix + "replace_1000",
                            [yjs_state, yjs_next, next_client] {
                              auto replaced =
                                  *doc::detail::replace_body(yjs_state, yjs_next, next_client);
                              return std::vector<Bytes>{replaced.new_state, replaced.delta};
                            }));
    add_text_rows(rows, label, prefix, yjs_state,
                  decode_log(read_file(dir / (prefix + "log_1000.bin"))),
                  read_text(dir / (prefix + "big_body.txt")), next_client + 1);
  }

  YjsPeer peer(script, dir.path());
  bool answered = true;
  for (int round = 0; round < kRounds && answered; ++round) {
    for (Row& row : rows) {
      std::vector<Bytes> outputs;
      // The outputs keep the result of the last timed run. They are compared after both timings,
      // so reading files does not count for either side.
      row.ours.push_back(median_ms([&] { outputs = row.run(); }));
      auto yjs_ms = peer.time(row.key);
      if (!yjs_ms) {
        // Leaving here makes ours one entry longer than theirs. The early return after the loop
        // keeps such uneven rows away from the ratios.
        answered = false;
        break;
      }
      row.theirs.push_back(*yjs_ms);
      for (std::size_t i = 0; i < outputs.size(); ++i) {
        row.equal =
            row.equal && read_file(dir / fmt::format("{}_{}.out", row.key, i)) == outputs[i];
      }
    }
  }
  if (!answered) return 1;

  fmt::print("{:<48} {:>9} {:>9} {:>8} {:>14}  {}\n", "operation (medians of 3 interleaved rounds)",
             "ours ms", "yjs ms", "speedup", "rounds", "bytes");
  bool all_fast = true;
  bool all_equal = true;
  for (const Row& row : rows) {
    std::vector<double> ratios;
    // Their time over ours, so a larger number is better for us: 12 ms against 2 ms gives 6, which
    // meets the goal of 5. The speedup is the median of these ratios and may differ from the
    // quotient of the two printed medians.
    for (std::size_t i = 0; i < row.ours.size(); ++i) ratios.push_back(row.theirs[i] / row.ours[i]);
    const double ratio = median(ratios);
    all_fast = all_fast && ratio >= 5;
    all_equal = all_equal && row.equal;
    fmt::print(
        "{:<48} {:>9.3f} {:>9.3f} {:>7.1f}x {:>6.1f}-{:<6.1f}  {}\n", row.name, median(row.ours),
        median(row.theirs), ratio, *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), row.equal ? "identical" : "DIFFERENT");
  }
  // The growth per save is the size difference to the previous row over the saves between them:
  // 100, then 900, then 1,000. The map's ascending keys give that order.
  std::size_t previous_size = made.state.size();
  int previous_saves = 0;
  fmt::print("state size of the new note: {} bytes\n", previous_size);
  for (auto& [saves, bytes] : states) {
    fmt::print("state size after {:>4} saves: {:>7} bytes ({:.1f} bytes per save since the row above)\n", saves,
               bytes.size(), static_cast<double>(bytes.size() - previous_size) / (saves - previous_saves));
    previous_size = bytes.size();
    previous_saves = saves;
  }
  fmt::print("load average at the end: {}\n", load_average());
  fmt::print("goal: at least 5x faster than yjs on every row with identical bytes: {}\n",
             all_fast && all_equal ? "met" : "NOT met");
  // Missing the goal still returns 0; only a failed setup or a silent peer returns 1.
  return 0;
}
