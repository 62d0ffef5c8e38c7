#include "graph/pairs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "graph/aho_corasick.hpp"
#include "graph/keywords.hpp"
#include "common/parallel.hpp"
#include "notes/text.hpp"

namespace quorvel::graph {
namespace {

constexpr std::size_t kMinQuotedTitle = 9;
constexpr std::size_t kContinuationWords = 3;
constexpr std::size_t kRelatedWords = 5;
constexpr std::uint32_t kMinRelatedShared = 3;
constexpr double kMinSimilarity = 0.08;
// Keywords found in many notes are compared as bits, the others through their lists of notes;
// otherwise a word in every note would make the lists cost a step per pair.
constexpr std::size_t kMaxCommonWords = 256;
constexpr std::size_t kBitsetWords = kMaxCommonWords / 64;
static_assert(kBitsetWords == 4);

using Ids = std::vector<std::uint32_t>;  // sorted; ids follow the byte order of the words

struct Candidate {
  std::size_t row;
  std::uint64_t hash;
  bool blank_body;
  Ids keywords;
  Ids title_words;
};

// Words numbered in byte order, so sorted ids name the words in byte order. Each note's words are
// numbered as they are met, and renumbered once every note has been read.
class Vocabulary {
 public:
  // The note's distinct pieces as sorted ids; each word is stored once, however many notes hold it.
  Ids add(const std::vector<std::string_view>& pieces) {
    Ids out;
    out.reserve(pieces.size());
    for (const std::string_view piece : pieces) out.push_back(id_of(piece));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // Takes over the words of another vocabulary (which is left empty); the result gives, for each
  // of its ids, the id of the same word here.
  Ids absorb(Vocabulary& other) {
    Ids ids;
    ids.reserve(other.met_.size());
    for (std::string& word : other.met_) {
      auto found = id_of_.find(word);
      if (found == id_of_.end()) {
        const std::string& stored = met_.emplace_back(std::move(word));
        found = id_of_.emplace(stored, static_cast<std::uint32_t>(met_.size() - 1)).first;
      }
      ids.push_back(found->second);
    }
    other.id_of_.clear();
    other.met_.clear();
    return ids;
  }

  // Numbers the words in byte order and renumbers the lists of every candidate.
  void settle(std::vector<Candidate>& data, Ids Candidate::*list) {
    Ids order(met_.size());
    for (std::uint32_t id = 0; id < order.size(); ++id) order[id] = id;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return met_[a] < met_[b]; });
    Ids rank(met_.size());
    for (std::uint32_t at = 0; at < order.size(); ++at) rank[order[at]] = at;
    id_of_.clear();
    words.reserve(met_.size());
    for (const std::uint32_t id : order) words.push_back(std::move(met_[id]));
    met_.clear();
    for (Candidate& c : data) {
      for (std::uint32_t& id : c.*list) id = rank[id];
      std::sort((c.*list).begin(), (c.*list).end());
    }
  }

  // The first `count` shared words, joined with ", ", appended to `out`.
  void shared_label(const Ids& a, const Ids& b, std::size_t count, std::string& out) const {
    std::size_t named = 0;
    for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && named < count;) {
      if (*x < *y) {
        ++x;
      } else if (*y < *x) {
        ++y;
      } else {
        if (named++ > 0) out += ", ";
        out += words[*x];
        ++x;
        ++y;
      }
    }
  }

  std::vector<std::string> words;  // in byte order once settled

 private:
  std::uint32_t id_of(std::string_view piece) {
    auto found = id_of_.find(piece);
    if (found == id_of_.end()) {
      const std::string& stored = met_.emplace_back(piece);
      found = id_of_.emplace(stored, static_cast<std::uint32_t>(met_.size() - 1)).first;
    }
    return found->second;
  }

  std::deque<std::string> met_;  // in the order met; a deque keeps the views below valid
  std::unordered_map<std::string_view, std::uint32_t> id_of_;
};

// Bits set in both, over the four words. Without a popcount instruction enabled at compile time,
// std::popcount is a library call per word; this is a handful of inline steps.
std::uint32_t shared_bits(const std::array<std::uint64_t, 4>& a,
                          const std::array<std::uint64_t, 4>& b) {
#if defined(__POPCNT__)
  std::uint32_t total = 0;
  for (std::size_t w = 0; w < a.size(); ++w)
    total += static_cast<std::uint32_t>(std::popcount(a[w] & b[w]));
  return total;
#else
  std::uint64_t bytes = 0;  // per byte: the bits of that byte in all four words, at most 32
  for (std::size_t w = 0; w < a.size(); ++w) {
    std::uint64_t x = a[w] & b[w];
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    bytes += (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  }
  return static_cast<std::uint32_t>((bytes * 0x0101010101010101ULL) >> 56);
#endif
}

// What the cheap indexes say about the pair (i, j) for the current i.
enum Flag : std::uint8_t { quotes_j = 1, quoted_by_j = 2, continues = 4 };

struct Pairs {
  const std::vector<store::GraphNoteRow>& rows;
  std::vector<Candidate> data;
  // quoting[x]: the candidates whose title occurs in x's body; quoted_in[y]: the reverse.
  std::vector<Ids> quoting, quoted_in;
  // Per folder and title word: the candidates of that folder whose title holds the word.
  std::vector<std::unordered_map<std::uint32_t, Ids>> folder_words;
  std::vector<int> folder_of;      // -1 at the root
  std::vector<Ids> keyword_notes;  // per rare keyword: its candidates
  std::vector<Ids> keyword_at;     // per candidate and keyword: where it stands in that list
  std::vector<bool> common;        // per keyword
  std::vector<std::array<std::uint64_t, kBitsetWords>> common_bits;  // per candidate
  std::unordered_map<std::uint64_t, Ids> by_hash;
};

// The titles worth looking for in bodies, each once, and per title its candidates.
struct QuotedTitles {
  std::vector<std::string_view> titles;
  std::vector<Ids> holders;
};

QuotedTitles quoted_titles(const std::vector<store::GraphNoteRow>& rows,
                           const std::vector<std::uint32_t>& candidates) {
  QuotedTitles out;
  std::unordered_map<std::string_view, std::uint32_t> index;
  for (std::uint32_t c = 0; c < candidates.size(); ++c) {
    const std::string& title = rows[candidates[c]].title;
    if (title.size() < kMinQuotedTitle) continue;
    const auto [at, added] =
        index.try_emplace(title, static_cast<std::uint32_t>(out.titles.size()));
    if (added) out.titles.push_back(title), out.holders.emplace_back();
    out.holders[at->second].push_back(c);
  }
  return out;
}

// found[x]: the titles found in x's body.
void index_quotes(Pairs& p, const QuotedTitles& quoted, const std::vector<Ids>& found) {
  p.quoting.assign(p.data.size(), {});
  p.quoted_in.assign(p.data.size(), {});
  for (std::uint32_t x = 0; x < p.data.size(); ++x) {
    for (const std::uint32_t title : found[x]) {
      for (const std::uint32_t y : quoted.holders[title]) {
        if (y == x) continue;
        p.quoting[x].push_back(y);
        p.quoted_in[y].push_back(x);
      }
    }
  }
}

void index_folders(Pairs& p) {
  std::unordered_map<std::string_view, int> folders;
  p.folder_of.assign(p.data.size(), -1);
  for (std::uint32_t c = 0; c < p.data.size(); ++c) {
    const auto& folder = p.rows[p.data[c].row].folder_id;
    if (!folder) continue;
    const auto [at, added] = folders.try_emplace(*folder, static_cast<int>(p.folder_words.size()));
    if (added) p.folder_words.emplace_back();
    p.folder_of[c] = at->second;
    for (const std::uint32_t word : p.data[c].title_words)
      p.folder_words[at->second][word].push_back(c);
  }
}

void index_keywords(Pairs& p, std::size_t keyword_count) {
  std::vector<Ids> notes_of(keyword_count);
  p.keyword_at.assign(p.data.size(), {});
  for (std::uint32_t c = 0; c < p.data.size(); ++c) {
    p.keyword_at[c].reserve(p.data[c].keywords.size());
    for (const std::uint32_t k : p.data[c].keywords) {
      p.keyword_at[c].push_back(static_cast<std::uint32_t>(notes_of[k].size()));
      notes_of[k].push_back(c);
    }
  }
  Ids by_frequency(keyword_count);
  for (std::uint32_t k = 0; k < keyword_count; ++k) by_frequency[k] = k;
  const std::size_t common_count = std::min(kMaxCommonWords, keyword_count);
  std::partial_sort(
      by_frequency.begin(), by_frequency.begin() + static_cast<std::ptrdiff_t>(common_count),
      by_frequency.end(),
      [&](std::uint32_t a, std::uint32_t b) { return notes_of[a].size() > notes_of[b].size(); });
  p.common.assign(keyword_count, false);
  p.common_bits.assign(p.data.size(), {});
  for (std::uint32_t bit = 0; bit < common_count; ++bit) {
    const std::uint32_t k = by_frequency[bit];
    if (notes_of[k].size() < 2) break;
    p.common[k] = true;
    for (const std::uint32_t c : notes_of[k])
      p.common_bits[c][bit / 64] |= std::uint64_t{1} << (bit % 64);
    notes_of[k].clear();
  }
  p.keyword_notes = std::move(notes_of);
}

// The candidates after `i` in the list, via the sorted list.
std::span<const std::uint32_t> after(const Ids& list, std::uint32_t i) {
  return {std::upper_bound(list.begin(), list.end(), i), list.end()};
}

constexpr std::size_t kCandidatesPerBlock = 32;

// The candidates' hashes, keyword and title word sets, and the titles found in their bodies:
// each note on its own, so in blocks on a few threads, each with its own vocabularies that are
// merged afterwards. The words' final numbers follow their bytes, whichever thread met them.
std::vector<Ids> read_candidates(Pairs& p, const std::vector<std::uint32_t>& candidates,
                                 const QuotedTitles& quoted, Vocabulary& keywords,
                                 Vocabulary& titles) {
  const std::size_t blocks = (candidates.size() + kCandidatesPerBlock - 1) / kCandidatesPerBlock;
  const std::size_t workers = worker_count(blocks);
  std::vector<Vocabulary> worker_keywords(workers), worker_titles(workers);
  std::vector<std::size_t> worker_of_block(blocks);
  std::vector<Ids> found(candidates.size());
  std::optional<PatternSet> patterns;
  if (!quoted.titles.empty()) patterns.emplace(quoted.titles);
  p.data.resize(candidates.size());
  for_each_block(blocks, [&](std::size_t block, std::size_t worker) {
    worker_of_block[block] = worker;
    const std::size_t end = std::min(candidates.size(), (block + 1) * kCandidatesPerBlock);
    for (std::size_t c = block * kCandidatesPerBlock; c < end; ++c) {
      const auto& r = p.rows[candidates[c]];
      std::string text = r.title;
      text += '\n';
      text += r.body;
      text = lower_case(text);
      const std::string title = lower_case(r.title);
      p.data[c] = {candidates[c], content_hash(r.body), trim_white_space(r.body).empty(),
                   worker_keywords[worker].add(long_pieces(text, true)),
                   worker_titles[worker].add(long_pieces(title, false))};
      if (patterns) found[c] = patterns->found_in(r.body);
    }
  });
  std::vector<Ids> keyword_ids, title_ids;
  for (std::size_t worker = 0; worker < workers; ++worker) {
    keyword_ids.push_back(keywords.absorb(worker_keywords[worker]));
    title_ids.push_back(titles.absorb(worker_titles[worker]));
  }
  for (std::size_t c = 0; c < p.data.size(); ++c) {
    const std::size_t worker = worker_of_block[c / kCandidatesPerBlock];
    for (std::uint32_t& id : p.data[c].keywords) id = keyword_ids[worker][id];
    for (std::uint32_t& id : p.data[c].title_words) id = title_ids[worker][id];
  }
  keywords.settle(p.data, &Candidate::keywords);
  titles.settle(p.data, &Candidate::title_words);
  return found;
}

// What one thread needs per candidate `i`; each thread has its own.
struct Scratch {
  explicit Scratch(std::size_t n) : flags(n, 0), shared(n, 0), title_count(n, 0) {}
  std::vector<std::uint8_t> flags;
  std::vector<std::uint32_t> shared;  // rare keywords shared with i
  std::vector<std::uint32_t> title_count;
  std::vector<std::uint32_t> touched, counted;
};

// The edges of every pair (i, j) with j after i, in the order of j.
void compare_one(const Pairs& p, const LinkedPairs& linked, const Vocabulary& keywords,
                 const Vocabulary& titles, std::uint32_t i, Scratch& s, Graph& out) {
  const auto n = static_cast<std::uint32_t>(p.data.size());
  const Candidate& ci = p.data[i];
  auto& flags = s.flags;
  auto& shared = s.shared;
  auto& touched = s.touched;
  touched.clear();
  const auto& bits = p.common_bits[i];
  const bool has_common =
      std::any_of(bits.begin(), bits.end(), [](std::uint64_t w) { return w != 0; });
  // With common keywords any later note may share three, so every later note is visited and
  // nothing needs to remember which ones were touched.
  auto touch = [&](std::uint32_t j) {
    if (!has_common && flags[j] == 0 && shared[j] == 0) touched.push_back(j);
  };
  for (const std::uint32_t j : p.quoting[i]) {
    if (j > i) touch(j), flags[j] |= quotes_j;
  }
  for (const std::uint32_t j : p.quoted_in[i]) {
    if (j > i) touch(j), flags[j] |= quoted_by_j;
  }
  if (p.folder_of[i] >= 0) {
    const auto& words = p.folder_words[static_cast<std::size_t>(p.folder_of[i])];
    s.counted.clear();
    for (const std::uint32_t word : ci.title_words) {
      for (const std::uint32_t j : after(words.at(word), i)) {
        if (s.title_count[j]++ == 0) s.counted.push_back(j);
        if (s.title_count[j] == 2) touch(j), flags[j] |= continues;
      }
    }
    for (const std::uint32_t j : s.counted) s.title_count[j] = 0;
  }
  for (std::size_t at = 0; at < ci.keywords.size(); ++at) {
    const std::uint32_t k = ci.keywords[at];
    if (p.common[k]) continue;
    const Ids& holders = p.keyword_notes[k];
    for (std::size_t later = p.keyword_at[i][at] + 1; later < holders.size(); ++later) {
      touch(holders[later]);
      ++shared[holders[later]];
    }
  }
  if (!ci.blank_body) {
    const auto same = p.by_hash.find(ci.hash);
    if (same != p.by_hash.end()) {
      for (const std::uint32_t j : after(same->second, i)) touch(j);
    }
  }
  // With common keywords any later note may share three; otherwise only the touched ones can.
  if (!has_common) std::sort(touched.begin(), touched.end());
  const std::size_t visits = has_common ? n - i - 1 : touched.size();
  for (std::size_t v = 0; v < visits; ++v) {
    const std::uint32_t j = has_common ? i + 1 + static_cast<std::uint32_t>(v) : touched[v];
    const Candidate& cj = p.data[j];
    std::uint32_t both = shared[j];
    if (has_common) both += shared_bits(bits, p.common_bits[j]);
    // A flag or an equal hash means its rule holds; else only "related" can.
    const bool duplicate = ci.hash == cj.hash && !ci.blank_body;
    double similarity = 0.0;
    if (flags[j] == 0 && !duplicate) {
      if (both < kMinRelatedShared) continue;
      similarity = static_cast<double>(both) /
                   static_cast<double>(ci.keywords.size() + cj.keywords.size() - both);
      if (similarity < kMinSimilarity) continue;
    }
    if (!linked.empty() && linked.contains(ci.row, cj.row)) continue;
    const auto row_i = static_cast<std::uint32_t>(ci.row);
    const auto row_j = static_cast<std::uint32_t>(cj.row);
    if (duplicate) {
      out.add(row_i, row_j, EdgeKind::duplicate);
    } else if (flags[j] & quotes_j) {
      out.add(row_i, row_j, EdgeKind::references, p.rows[cj.row].title);
    } else if (flags[j] & quoted_by_j) {
      out.add(row_j, row_i, EdgeKind::references, p.rows[ci.row].title);
    } else if (flags[j] & continues) {
      const std::size_t at = out.labels.size();
      titles.shared_label(ci.title_words, cj.title_words, kContinuationWords, out.labels);
      out.edges.push_back({row_i, row_j, EdgeKind::continuation,
                           static_cast<std::uint32_t>(out.labels.size() - at), at});
    } else {
      const std::size_t at = out.labels.size();
      const auto percent = static_cast<std::int64_t>(similarity * 100.0);
      fmt::format_to(std::back_inserter(out.labels), "{}% \u00b7 ", percent);
      keywords.shared_label(ci.keywords, cj.keywords, kRelatedWords, out.labels);
      out.edges.push_back({row_i, row_j, EdgeKind::related,
                           static_cast<std::uint32_t>(out.labels.size() - at), at});
    }
  }
  if (has_common) {
    std::fill(flags.begin() + i + 1, flags.end(), 0);
    std::fill(shared.begin() + i + 1, shared.end(), 0);
  } else {
    for (const std::uint32_t j : touched) flags[j] = 0, shared[j] = 0;
  }
}

}  // namespace

void compare_candidates(const std::vector<store::GraphNoteRow>& rows,
                        const std::vector<std::uint32_t>& candidates, const LinkedPairs& linked,
                        Graph& graph) {
  Pairs p{rows, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  Vocabulary keywords;
  Vocabulary titles;
  const QuotedTitles quoted = quoted_titles(rows, candidates);
  const std::vector<Ids> found = read_candidates(p, candidates, quoted, keywords, titles);
  for (std::uint32_t c = 0; c < p.data.size(); ++c) {
    if (!p.data[c].blank_body) p.by_hash[p.data[c].hash].push_back(c);
  }
  index_quotes(p, quoted, found);
  index_folders(p);
  index_keywords(p, keywords.words.size());

  // Each block of candidates i finds its pairs on its own; the blocks' edges follow each other in
  // the order of i, as if one loop had found them all.
  const std::size_t blocks = (p.data.size() + kCandidatesPerBlock - 1) / kCandidatesPerBlock;
  std::vector<Graph> found_by_block(blocks);
  std::vector<std::optional<Scratch>> scratch(worker_count(blocks));
  for_each_block(blocks, [&](std::size_t block, std::size_t worker) {
    if (!scratch[worker]) scratch[worker].emplace(p.data.size());
    const std::size_t end = std::min(p.data.size(), (block + 1) * kCandidatesPerBlock);
    for (std::size_t i = block * kCandidatesPerBlock; i < end; ++i) {
      compare_one(p, linked, keywords, titles, static_cast<std::uint32_t>(i), *scratch[worker],
                  found_by_block[block]);
    }
  });
  std::size_t edge_count = graph.edges.size();
  std::size_t label_size = graph.labels.size();
  for (const Graph& part : found_by_block) {
    edge_count += part.edges.size();
    label_size += part.labels.size();
  }
  graph.edges.reserve(edge_count);
  graph.labels.reserve(label_size);
  for (const Graph& part : found_by_block) graph.append_edges(part);
}

}  // namespace quorvel::graph
