// The relationship graph of vaults of 2 KB notes: build time, edges and reply size, beside the
// plain all-pairs reference.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "notes/graph.hpp"
#include "support/graph_reference.hpp"
#include "timing.hpp"

namespace {

using namespace quorvel;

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

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Times {
  double cpu;
  double wall;
};

// Medians of the runs' processor and wall times: on a shared machine the wall time mostly
// measures the neighbours.
Times median_times(int runs, const std::function<void()>& work) {
  std::vector<double> cpu;
  std::vector<double> wall;
  for (int i = 0; i < runs; ++i) {
    const double start = thread_cpu_ms();
    wall.push_back(bench::median_ms(1, work));
    cpu.push_back(thread_cpu_ms() - start);
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

void report(const char* which, std::size_t count, int runs,
            notes::GraphData (*build)(const std::vector<store::GraphNoteRow>&)) {
  const auto rows = vault(count);
  notes::GraphData graph;
  const auto [ms, wall] = median_times(runs, [&] { graph = build(rows); });
  std::map<std::string, std::size_t> kinds;
  for (const auto& edge : graph.edges) ++kinds[edge.kind];
  std::string by_kind;
  for (const auto& [kind, n] : kinds) by_kind += fmt::format(" {}={}", kind, n);
  fmt::print(
      "{:<11} {:>6} notes  {:>9.1f} ms cpu  {:>9.1f} ms wall  {:>7} edges  {:>9} reply bytes {}\n",
      which, count, ms, wall, graph.edges.size(), nlohmann::ordered_json(graph).dump().size(),
      by_kind);
  std::fflush(stdout);
}

}  // namespace

int main() {
  for (const std::size_t count : {1000, 5000, 10000})
    report("build_graph", count, 3, notes::graph_from_rows);
  for (const std::size_t count : {1000, 5000}) report("reference", count, 1, test::reference_graph);
}
