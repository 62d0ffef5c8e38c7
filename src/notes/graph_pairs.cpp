#include "notes/graph_pairs.hpp"

#include <algorithm>
#include <iterator>

#include "notes/keywords.hpp"
#include "notes/text.hpp"

namespace quorvel::notes {
namespace {

constexpr std::size_t min_quoted_title = 9;
constexpr std::size_t continuation_words = 3;
constexpr std::size_t related_words = 5;
constexpr std::size_t min_related_shared = 3;
constexpr double min_similarity = 0.08;

struct Candidate {
  std::size_t row;
  std::uint64_t hash;
  bool blank_body;
  std::vector<std::string> keywords;
  std::vector<std::string> title_words;
};

std::vector<std::string> shared(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> both;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return both;
}

// The first `count` words, in byte order.
std::string joined(const std::vector<std::string>& words, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < std::min(count, words.size()); ++i) {
    if (i > 0) out += ", ";
    out += words[i];
  }
  return out;
}

bool quotes(const store::GraphNoteRow& quoting, const store::GraphNoteRow& titled) {
  return titled.title.size() >= min_quoted_title && quoting.body.find(titled.title) != std::string::npos;
}

std::optional<GraphEdge> compare(const std::vector<store::GraphNoteRow>& rows, const Candidate& ci,
                                 const Candidate& cj) {
  const auto& i = rows[ci.row];
  const auto& j = rows[cj.row];
  if (ci.hash == cj.hash && !ci.blank_body) return GraphEdge{i.id, j.id, "duplicate", std::nullopt};
  if (quotes(i, j)) return GraphEdge{i.id, j.id, "references", j.title};
  if (quotes(j, i)) return GraphEdge{j.id, i.id, "references", i.title};
  if (i.folder_id && i.folder_id == j.folder_id) {
    const auto words = shared(ci.title_words, cj.title_words);
    if (words.size() >= 2) return GraphEdge{i.id, j.id, "continuation", joined(words, continuation_words)};
  }
  if (ci.keywords.empty() || cj.keywords.empty()) return std::nullopt;
  const auto words = shared(ci.keywords, cj.keywords);
  const double similarity = static_cast<double>(words.size()) /
                            static_cast<double>(ci.keywords.size() + cj.keywords.size() - words.size());
  if (similarity < min_similarity || words.size() < min_related_shared) return std::nullopt;
  const auto percent = static_cast<std::int64_t>(similarity * 100.0);
  return GraphEdge{i.id, j.id, "related", std::to_string(percent) + "% \u00b7 " + joined(words, related_words)};
}

}  // namespace

void compare_candidates(const std::vector<store::GraphNoteRow>& rows,
                        const std::vector<std::size_t>& candidates, LinkedPairs& linked,
                        std::vector<GraphEdge>& edges) {
  std::vector<Candidate> data;
  data.reserve(candidates.size());
  for (const std::size_t row : candidates) {
    const auto& r = rows[row];
    data.push_back({row, content_hash(r.body), trim_white_space(r.body).empty(),
                    tokenize_keywords(r.title + "\n" + r.body), title_words(r.title)});
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    for (std::size_t j = i + 1; j < data.size(); ++j) {
      if (linked.contains(data[i].row, data[j].row)) continue;
      auto edge = compare(rows, data[i], data[j]);
      if (!edge) continue;
      linked.insert(data[i].row, data[j].row);
      edges.push_back(std::move(*edge));
    }
  }
}

}  // namespace quorvel::notes
