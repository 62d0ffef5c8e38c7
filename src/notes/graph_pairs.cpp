#include "notes/graph_pairs.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <span>
#include <string_view>
#include <unordered_map>

#include "notes/aho_corasick.hpp"
#include "notes/keywords.hpp"
#include "notes/text.hpp"

namespace quorvel::notes {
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
    for (const std::string_view piece : pieces) {
      auto found = id_of_.find(piece);
      if (found == id_of_.end()) {
        const std::string& stored = met_.emplace_back(piece);
        found = id_of_.emplace(stored, static_cast<std::uint32_t>(met_.size() - 1)).first;
      }
      out.push_back(found->second);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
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

  // The first `count` shared words, joined with ", ".
  std::string shared_label(const Ids& a, const Ids& b, std::size_t count) const {
    std::string out;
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
    return out;
  }

  std::vector<std::string> words;  // in byte order once settled

 private:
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
  std::vector<bool> common;        // per keyword
  std::vector<std::uint32_t> common_bit;
  std::vector<std::array<std::uint64_t, kBitsetWords>> common_bits;  // per candidate
  std::unordered_map<std::uint64_t, Ids> by_hash;
};

void find_quotes(Pairs& p) {
  std::vector<std::string_view> titles;
  std::unordered_map<std::string_view, Ids> holders;
  for (std::uint32_t c = 0; c < p.data.size(); ++c) {
    const std::string& title = p.rows[p.data[c].row].title;
    if (title.size() < kMinQuotedTitle) continue;
    auto [at, added] = holders.try_emplace(title);
    if (added) titles.push_back(title);
    at->second.push_back(c);
  }
  p.quoting.assign(p.data.size(), {});
  p.quoted_in.assign(p.data.size(), {});
  if (titles.empty()) return;
  const PatternSet patterns(titles);
  for (std::uint32_t x = 0; x < p.data.size(); ++x) {
    for (const std::uint32_t found : patterns.found_in(p.rows[p.data[x].row].body)) {
      for (const std::uint32_t y : holders[titles[found]]) {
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
  for (std::uint32_t c = 0; c < p.data.size(); ++c) {
    for (const std::uint32_t k : p.data[c].keywords) notes_of[k].push_back(c);
  }
  Ids by_frequency(keyword_count);
  for (std::uint32_t k = 0; k < keyword_count; ++k) by_frequency[k] = k;
  const std::size_t common_count = std::min(kMaxCommonWords, keyword_count);
  std::partial_sort(
      by_frequency.begin(), by_frequency.begin() + static_cast<std::ptrdiff_t>(common_count),
      by_frequency.end(),
      [&](std::uint32_t a, std::uint32_t b) { return notes_of[a].size() > notes_of[b].size(); });
  p.common.assign(keyword_count, false);
  p.common_bit.assign(keyword_count, 0);
  p.common_bits.assign(p.data.size(), {});
  for (std::uint32_t bit = 0; bit < common_count; ++bit) {
    const std::uint32_t k = by_frequency[bit];
    if (notes_of[k].size() < 2) break;
    p.common[k] = true;
    p.common_bit[k] = bit;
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

}  // namespace

void compare_candidates(const std::vector<store::GraphNoteRow>& rows,
                        const std::vector<std::size_t>& candidates, LinkedPairs& linked,
                        std::vector<GraphEdge>& edges) {
  Pairs p{rows, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  Vocabulary keywords;
  Vocabulary titles;
  p.data.reserve(candidates.size());
  for (const std::size_t row : candidates) {
    const auto& r = rows[row];
    const std::string text = lower_case(r.title + "\n" + r.body);
    const std::string title = lower_case(r.title);
    p.data.push_back({row, content_hash(r.body), trim_white_space(r.body).empty(),
                      keywords.add(long_pieces(text, true)),
                      titles.add(long_pieces(title, false))});
  }

  keywords.settle(p.data, &Candidate::keywords);
  titles.settle(p.data, &Candidate::title_words);

  for (std::uint32_t c = 0; c < p.data.size(); ++c) {
    if (!p.data[c].blank_body) p.by_hash[p.data[c].hash].push_back(c);
  }
  find_quotes(p);
  index_folders(p);
  index_keywords(p, keywords.words.size());

  const auto n = static_cast<std::uint32_t>(p.data.size());
  std::vector<std::uint8_t> flags(n, 0);
  std::vector<std::uint32_t> shared(n, 0);  // rare keywords, then title words, shared with i
  std::vector<std::uint32_t> touched, title_count(n, 0);
  // Per keyword: where the current candidate stands in its list. Candidates come in list order,
  // so the later ones are the rest of the list.
  std::vector<std::uint32_t> keyword_at(keywords.words.size(), 0);
  struct Found {
    std::size_t source;
    std::size_t target;
    const char* kind;
    std::optional<std::string> label;
  };
  std::vector<Found> found;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Candidate& ci = p.data[i];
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
      std::vector<std::uint32_t> counted;
      for (const std::uint32_t word : ci.title_words) {
        for (const std::uint32_t j : after(words.at(word), i)) {
          if (title_count[j]++ == 0) counted.push_back(j);
          if (title_count[j] == 2) touch(j), flags[j] |= continues;
        }
      }
      for (const std::uint32_t j : counted) title_count[j] = 0;
    }
    for (const std::uint32_t k : ci.keywords) {
      if (p.common[k]) continue;
      const Ids& holders = p.keyword_notes[k];
      const std::size_t from = ++keyword_at[k];
      if (has_common) {
        for (std::size_t at = from; at < holders.size(); ++at) ++shared[holders[at]];
      } else {
        for (std::size_t at = from; at < holders.size(); ++at)
          touch(holders[at]), ++shared[holders[at]];
      }
    }
    if (ci.blank_body == false) {
      for (const std::uint32_t j : after(p.by_hash[ci.hash], i)) touch(j);
    }
    // With common keywords any later note may share three; otherwise only the touched ones can.
    if (!has_common) std::sort(touched.begin(), touched.end());
    const std::size_t visits = has_common ? n - i - 1 : touched.size();
    for (std::size_t v = 0; v < visits; ++v) {
      const std::uint32_t j = has_common ? i + 1 + static_cast<std::uint32_t>(v) : touched[v];
      const Candidate& cj = p.data[j];
      std::uint32_t both = shared[j];
      if (has_common) both += shared_bits(bits, p.common_bits[j]);
      // A flag or an equal hash means its rule holds; else only "related" can, checked first
      // because the linked-pair probe is the dearest step of the loop.
      const bool duplicate = ci.hash == cj.hash && !ci.blank_body;
      double similarity = 0.0;
      if (flags[j] == 0 && !duplicate) {
        if (both < kMinRelatedShared) continue;
        similarity = static_cast<double>(both) /
                     static_cast<double>(ci.keywords.size() + cj.keywords.size() - both);
        if (similarity < kMinSimilarity) continue;
      }
      if (!linked.insert(ci.row, cj.row)) continue;
      if (duplicate) {
        found.push_back({ci.row, cj.row, "duplicate", std::nullopt});
      } else if (flags[j] & quotes_j) {
        found.push_back({ci.row, cj.row, "references", rows[cj.row].title});
      } else if (flags[j] & quoted_by_j) {
        found.push_back({cj.row, ci.row, "references", rows[ci.row].title});
      } else if (flags[j] & continues) {
        found.push_back({ci.row, cj.row, "continuation",
                         titles.shared_label(ci.title_words, cj.title_words, kContinuationWords)});
      } else {
        const auto percent = static_cast<std::int64_t>(similarity * 100.0);
        found.push_back({ci.row, cj.row, "related",
                         std::to_string(percent) + "% \u00b7 " +
                             keywords.shared_label(ci.keywords, cj.keywords, kRelatedWords)});
      }
    }
    if (has_common) {
      std::fill(flags.begin() + i + 1, flags.end(), 0);
      std::fill(shared.begin() + i + 1, shared.end(), 0);
    } else {
      for (const std::uint32_t j : touched) flags[j] = 0, shared[j] = 0;
    }
  }
  // The reply's edges are built once their number is known: a growing vector of them would move
  // every edge several times into fresh memory.
  edges.reserve(edges.size() + found.size());
  for (auto& edge : found) {
    edges.push_back({rows[edge.source].id, rows[edge.target].id, edge.kind, std::move(edge.label)});
  }
}

}  // namespace quorvel::notes
