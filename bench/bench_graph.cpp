// The relationship graph of vaults of 2 KB notes: the time to build it and write its reply, the
// edges and the reply's size, beside a floor (reading every note's text once) and the plain
// all-pairs reference, whose reply must be the same byte for byte.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json_writer.hpp"
#include "graph/graph.hpp"
#include "notes/folders.hpp"
#include "graph/keywords.hpp"
#include "notes/notes.hpp"
#include "notes/text.hpp"
#include "store/sql.hpp"
#include "store/tags_text.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "support/graph_reference.hpp"
#include "scale_vault.hpp"
#include "vault/vaults.hpp"
#include "timing.hpp"

namespace {

using namespace quorvel;
namespace fs = std::filesystem;

// Ordinary text: stop words, a Zipf-spread general vocabulary, and per note a topic whose words
// recur; titles from the topic, a folder per topic, a few tags, links and quoted titles.
std::vector<store::GraphNoteRow> vault(std::size_t count) {
  std::mt19937 random(7);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::vector<std::string> words;
  for (int i = 0; i < 20000; ++i) {
    std::string word;
    const std::size_t length = 4 + pick(7);
    for (std::size_t k = 0; k < length; ++k) word.push_back(static_cast<char>('a' + pick(26)));
    words.push_back(word);
  }
  std::vector<double> weights;
  for (std::size_t i = 0; i < words.size(); ++i)
    weights.push_back(1.0 / static_cast<double>(i + 1));
  std::discrete_distribution<std::size_t> zipf(weights.begin(), weights.end());
  const std::vector<std::string> small = {"the", "and", "of",   "to",   "a",    "in", "is",
                                          "it",  "for", "that", "with", "was",  "on", "as",
                                          "be",  "at",  "by",   "this", "from", "or"};
  const std::size_t topics = 100;
  std::vector<std::vector<std::string>> topic_words(topics);
  for (auto& topic : topic_words) {
    for (int k = 0; k < 150; ++k) topic.push_back(words[pick(words.size())]);
  }
  std::vector<std::size_t> topic_of(count);
  std::vector<std::string> titles(count);
  for (std::size_t n = 0; n < count; ++n) {
    topic_of[n] = pick(topics);
    const auto& topic = topic_words[topic_of[n]];
    std::string title = pick(10) == 0 ? "Meeting notes" : "";
    for (std::size_t k = 1 + pick(4); k > 0; --k) {
      std::string word = topic[pick(topic.size())];
      word[0] = static_cast<char>(std::toupper(word[0]));
      title += (title.empty() ? "" : " ") + word;
    }
    titles[n] = title;
  }
  std::vector<store::GraphNoteRow> rows;
  for (std::size_t n = 0; n < count; ++n) {
    const auto& topic = topic_words[topic_of[n]];
    std::string body;
    while (body.size() < 2048) {
      const std::size_t kind = pick(10);
      if (kind < 4) {
        body += small[pick(small.size())];
      } else if (kind < 7) {
        body += words[zipf(random)];
      } else {
        body += topic[pick(topic.size())];
      }
      body += pick(12) == 0 ? ".\n" : " ";
      if (pick(120) == 0) body += "[[" + titles[pick(count)] + "]] ";
      if (pick(400) == 0) body += titles[pick(count)] + " ";
    }
    if (n > 0 && pick(100) == 0) body = rows[pick(n)].body;
    std::string tags = pick(5) == 0 ? "inbox" : "";
    for (std::size_t k = pick(3); k > 0; --k)
      tags += (tags.empty() ? "" : ",") + fmt::format("tag{}", pick(300));
    std::optional<std::string> folder;
    if (pick(4) != 0) folder = fmt::format("folder{}", topic_of[n] % 30);
    rows.push_back({fmt::format("{:016x}", static_cast<std::uint64_t>(random()) << 20 | n),
                    titles[n], body, tags, folder});
  }
  return rows;
}

double cpu_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Times {
  double cpu;   // the whole process: build_graph's helper threads count too
  double wall;
};

// Medians of the runs' processor and wall times: on a shared machine the wall time partly
// measures the neighbours.
Times median_times(int runs, const std::function<void()>& work) {
  std::vector<double> cpu;
  std::vector<double> wall;
  for (int i = 0; i < runs; ++i) {
    const double start = cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
    wall.push_back(bench::median_ms(1, work));
    cpu.push_back(cpu_ms(CLOCK_PROCESS_CPUTIME_ID) - start);
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

// What the command does once the rows are read: the graph, and its reply's text.
std::string reply_of(const std::vector<store::GraphNoteRow>& rows) {
  std::string out;
  ipc::JsonWriter writer(out);
  write_json(writer, graph::graph_of_rows(rows));
  return out;
}

// The floor: one pass that reads every note's text as the graph must (lower-cased, its words
// counted), on one thread.
std::int64_t decode_once(const std::vector<store::GraphNoteRow>& rows) {
  std::int64_t words = 0;
  for (const auto& row : rows) {
    words += graph::count_words(graph::lower_case(row.title + "\n" + row.body));
  }
  return words;
}

struct Figures {
  Times graph;
  Times floor;
  std::string reply;
};

Figures measure(std::size_t count) {
  const auto rows = vault(count);
  Figures f;
  f.graph = median_times(3, [&] { f.reply = reply_of(rows); });
  std::int64_t words = 0;
  f.floor = median_times(3, [&] { words += decode_once(rows); });
  std::size_t edges = 0;
  for (std::size_t at = f.reply.find("\"source\""); at != std::string::npos;
       at = f.reply.find("\"source\"", at + 1)) {
    ++edges;
  }
  fmt::print(
      "build_graph {:>6} notes  {:>8.1f} ms wall  {:>8.1f} ms cpu  {:>7} edges  {:>9} reply bytes"
      "  floor (decode once) {:>6.1f} ms  graph/floor {:>5.1f}x\n",
      count, f.graph.wall, f.graph.cpu, edges, f.reply.size(), f.floor.wall,
      f.graph.wall / f.floor.wall);
  std::fflush(stdout);
  return f;
}

double reference(std::size_t count, const std::string& reply) {
  const auto rows = vault(count);
  std::string expected;
  const Times t = median_times(1, [&] {
    expected = nlohmann::ordered_json(test::reference_graph(rows)).dump();
  });
  fmt::print("reference   {:>6} notes  {:>8.1f} ms wall  same reply: {}\n", count, t.wall,
             expected == reply ? "yes" : "NO");
  std::fflush(stdout);
  return t.wall;
}

// The benchmark vault's notes stored through the notes service, each row's folder made once.
void save_rows(vault::AppState& state, const std::vector<store::GraphNoteRow>& rows) {
  std::map<std::string, std::string> folders;
  for (const auto& row : rows) {
    std::optional<std::string> folder;
    if (row.folder_id) {
      auto [at, added] = folders.try_emplace(*row.folder_id);
      if (added) at->second = *notes::create_folder(state, *row.folder_id, std::nullopt);
      folder = at->second;
    }
    if (!notes::save_note(state, {std::nullopt, row.title, row.body, folder,
                                  store::parse_tags(row.tags)})) {
      std::abort();
    }
  }
}

// The whole command against a real vault file, and its three steps apart: reading the rows
// (decrypting pages, copying the full-text bodies out), the graph, and the reply's text.
void end_to_end(std::size_t count) {
  test::TempDir dir;
  auto state = test::open_state(dir / "vault.sqlite");
  save_rows(*state, vault(count));
  // The two table scans alone (the note rows through their index, the full-text rows with the
  // plain bodies), then the whole read, which also puts each body beside its note row.
  const Times scanned = median_times(3, [&] {
    state->with_session([&](vault::VaultSession* session) {
      auto notes = sql_of(session->db).query_all("SELECT rowid, id, title, tags, folder_id FROM notes",
                                         [](store::Row& row) { return row.text(1); });
      auto bodies = sql_of(session->db).query_all(
          "SELECT COALESCE(note_id, ''), COALESCE(body, '') FROM notes_fts",
          [](store::Row& row) { return row.text(1); });
      if (!notes || !bodies) std::abort();
    });
  });
  std::vector<store::GraphNoteRow> rows;
  const Times read = median_times(3, [&] {
    state->with_session([&](vault::VaultSession* session) {
      auto read_rows = store::list_all_note_bodies_for_graph(session->db);
      if (!read_rows) std::abort();
      rows = std::move(*read_rows);
    });
  });
  // The same read on a connection just opened, its page cache empty, so every page is decrypted
  // anew; opening it (the key derived from the passphrase) is left out.
  std::vector<double> cold_runs;
  for (int run = 0; run < 3; ++run) {
    auto db = store::Db::open(dir / "vault.sqlite", "test passphrase");
    if (!db || !sql_of(*db).query_all("SELECT count(*) FROM sqlite_master",
                              [](store::Row& row) { return row.integer(0); })) {
      std::abort();
    }
    cold_runs.push_back(bench::median_ms(1, [&] {
      if (!store::list_all_note_bodies_for_graph(*db)) std::abort();
    }));
  }
  std::sort(cold_runs.begin(), cold_runs.end());
  graph::Graph graph;
  const Times built = median_times(3, [&] { graph = graph::graph_of_rows(rows); });
  const Times written = median_times(3, [&] {
    std::string reply;
    ipc::JsonWriter writer(reply);
    write_json(writer, graph);
  });
  std::size_t size = 0;
  const Times command = median_times(3, [&] {
    auto answered = graph::build_graph(*state);
    if (!answered) std::abort();
    std::string reply;
    ipc::JsonWriter writer(reply);
    write_json(writer, *answered);
    size = reply.size();
  });
  fmt::print(
      "vault file  {:>6} notes  command {:>8.1f} ms wall {:>8.1f} ms cpu  {:>7} edges  {:>9} reply "
      "bytes\n",
      count, command.wall, command.cpu, graph.edges.size(), size);
  const auto step = [](std::string_view name, const Times& t) {
    fmt::print("  {:<40} {:>8.1f} ms wall {:>8.1f} ms cpu\n", name, t.wall, t.cpu);
  };
  step("reading: the two table scans", scanned);
  step("reading: scans and bodies beside rows", read);
  fmt::print("  {:<40} {:>8.1f} ms wall\n", "reading on a freshly opened connection", cold_runs[1]);
  step("graph from the rows", built);
  step("reply text", written);
  std::fflush(stdout);
}

// A data folder (as the test bridge takes it) whose only vault, "Graph bench" (passphrase "test
// passphrase"), holds the benchmark vault of `count` notes: the page benchmark opens it through
// the real core. The vault file is made once per size in the cache folder and copied from there.
int place(const fs::path& data, std::size_t count) {
  const fs::path cached = bench::cache_dir() / fmt::format("graph-vault-{}.sqlite", count);
  const fs::path done = bench::cache_dir() / fmt::format("graph-vault-{}.done", count);
  if (!fs::exists(done)) {
    fs::create_directories(bench::cache_dir());
    fs::remove(cached);
    {
      auto state = test::open_state(cached);
      save_rows(*state, vault(count));
    }
    std::ofstream(done) << "made\n";
  }
  const vault::vaults::Paths paths{data, test::system_clock_env()};
  const std::string id = "graph-bench";
  auto folder = paths.vault_dir(id);
  if (!folder) return fmt::print(stderr, "{}\n", folder.error().message()), 1;
  fs::create_directories(*folder);
  const fs::path copied = bench::copy_vault(cached, *folder);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path from = copied.string() + suffix;
    if (fs::exists(from)) fs::rename(from, (*folder / vault::vaults::kDatabaseFile).string() + suffix);
  }
  vault::vaults::Registry registry;
  registry.vaults.push_back({id, "Graph bench", "local", 1700000000000, 1700000000000});
  if (auto saved = vault::vaults::save_registry(paths, registry); !saved) {
    return fmt::print(stderr, "{}\n", saved.error().message()), 1;
  }
  return 0;
}

}  // namespace

// With "vault" as its argument only the vault-file run, to profile the command alone; with
// "place <data folder> <notes>" only the data folder for the page benchmark.
int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "place") {
    return place(argv[2], static_cast<std::size_t>(std::stoul(argv[3])));
  }
  end_to_end(5000);
  if (argc > 1 && std::string_view(argv[1]) == "vault") return 0;
  std::map<std::size_t, Figures> figures;
  for (const std::size_t count : {1000, 5000, 10000}) figures[count] = measure(count);
  fmt::print("10,000 / 5,000 notes: {:.2f}x (goal < 4x); 5,000 notes: {:.0f} ms (goal < 1,000)\n",
             figures[10000].graph.wall / figures[5000].graph.wall, figures[5000].graph.wall);
  for (const std::size_t count : {1000, 5000}) {
    const double ms = reference(count, figures[count].reply);
    fmt::print("  reference / build_graph at {} notes: {:.0f}x (goal >= 20x)\n", count,
               ms / figures[count].graph.wall);
  }
}
