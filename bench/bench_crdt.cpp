// The note document codec against yjs in node, on the same inputs in the same run.
// Prints per row our median time, yjs's, the ratio, and whether the bytes are identical.
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "notes/doc.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace doc = quorvel::notes::doc;
using quorvel::Bytes;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFirstClient = 100000;

std::string note_body(std::size_t save) {
  std::string body;
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "\n", "# heading\n"};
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
  for (std::size_t units = 0; units + units_per_piece <= 1500000; units += units_per_piece) body += piece;
  for (std::size_t units = 1500000 / units_per_piece * units_per_piece; units < 1500000; ++units) body += 'x';
  return body;
}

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

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string run_node(const std::filesystem::path& script, const std::filesystem::path& dir) {
  const std::string command = "node '" + script.string() + "' '" + dir.string() + "'";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace

int main() {
  quorvel::test::TempDir dir;
  const auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/tools/yjs-peer/bench_yjs.js";

  // A note saved 2,000 times; states after 100, 1,000 and 2,000 saves and the log of the first 1,000.
  std::map<int, Bytes> states;
  std::vector<Bytes> log;
  auto made = doc::detail::new_doc_with_body(note_body(0), kFirstClient);
  Bytes state = made.state;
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
  std::string log_file;
  for (const Bytes& update : log) {
    const auto size = static_cast<std::uint32_t>(update.size());
    for (int shift = 24; shift >= 0; shift -= 8) log_file.push_back(static_cast<char>(size >> shift));
    log_file.append(update.begin(), update.end());
  }
  write_file(dir / "log_1000.bin", log_file);
  write_file(dir / "next_body.txt", next_body);
  write_file(dir / "big_body.txt", big);
  write_file(dir / "params.json", nlohmann::json{{"next_client", next_client}, {"big_client", next_client + 1}}.dump());

  struct Row {
    std::string name;
    double ours;
    std::string key;  // the yjs row with the same input, and its output files
    std::vector<Bytes> outputs;
  };
  std::vector<Row> rows;
  for (auto& [saves, bytes] : states) {
    doc::ReplacedDoc last;
    const double ms = median_ms([&] { last = *doc::detail::replace_body(bytes, next_body, next_client); });
    rows.push_back({fmt::format("replace_body, 5 KB note after {} saves", saves), ms, fmt::format("replace_{}", saves),
                    {last.new_state, last.delta}});
  }
  {
    std::string text;
    const double ms = median_ms([&] { text = *doc::read_body(states[1000]); });
    rows.push_back({"read_body after 1000 saves", ms, "read_1000", {Bytes(text.begin(), text.end())}});
  }
  {
    std::string text;
    const double ms = median_ms([&] { text = *doc::replay_updates(log); });
    rows.push_back({"replay_updates of a 1000-save log", ms, "replay_1000", {Bytes(text.begin(), text.end())}});
  }
  {
    doc::NewDoc made_big;
    const double ms = median_ms([&] { made_big = doc::detail::new_doc_with_body(big, next_client + 1); });
    rows.push_back({"new_doc_with_body, 1.5 M UTF-16 units", ms, "new_big", {made_big.state}});
  }

  const std::string reply = run_node(script, dir.path());
  nlohmann::json theirs;
  try {
    theirs = nlohmann::json::parse(reply);
  } catch (const std::exception&) {
    fmt::print("yjs side did not answer (is node and tests/tools/yjs-peer installed?): {}\n", reply);
  }

  fmt::print("{:<44} {:>10} {:>10} {:>8}  {}\n", "operation", "ours ms", "yjs ms", "speedup", "bytes");
  bool all_fast = true;
  bool all_equal = true;
  for (const Row& row : rows) {
    double yjs_ms = 0;
    std::string same = "n/a";
    if (theirs.contains(row.key)) {
      yjs_ms = theirs[row.key].get<double>();
      bool equal = true;
      for (std::size_t i = 0; i < row.outputs.size(); ++i) {
        equal = equal && read_file(dir / fmt::format("{}_{}.out", row.key, i)) == row.outputs[i];
      }
      same = equal ? "identical" : "DIFFERENT";
      all_equal = all_equal && equal;
      all_fast = all_fast && yjs_ms / row.ours >= 5;
    }
    fmt::print("{:<44} {:>10.3f} {:>10.3f} {:>7.1f}x  {}\n", row.name, row.ours, yjs_ms,
               row.ours > 0 ? yjs_ms / row.ours : 0, same);
  }
  std::size_t previous_size = made.state.size();
  int previous_saves = 0;
  fmt::print("state size of the new note: {} bytes\n", previous_size);
  for (auto& [saves, bytes] : states) {
    fmt::print("state size after {:>4} saves: {:>7} bytes ({:.1f} bytes per save since the row above)\n", saves,
               bytes.size(), static_cast<double>(bytes.size() - previous_size) / (saves - previous_saves));
    previous_size = bytes.size();
    previous_saves = saves;
  }
  fmt::print("goal: at least 5x faster than yjs on every row with identical bytes: {}\n",
             all_fast && all_equal && !theirs.empty() ? "met" : "NOT met");
  return 0;
}
