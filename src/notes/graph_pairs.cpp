#include "notes/graph_pairs.hpp"

#include <algorithm>
#include <array>
#include <bit>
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

using Ids = std::vector<std::uint32_t>;  // sorted; ids follow the byte order of the words

// Words numbered in byte order, so sorted ids name the words in byte order.
struct Dictionary {
  std::vector<std::string> words;
  std::unordered_map<std::string_view, std::uint32_t> ids_of;  // views into `words`

  // Each word is copied and sorted once, however many notes hold it.
  explicit Dictionary(const std::vector<std::vector<std::string>>& sets) {
    std::unordered_map<std::string_view, std::uint32_t> seen;
    for (const auto& set : sets) {
      for (const auto& word : set) seen.try_emplace(word, 0);
    }
    words.reserve(seen.size());
    for (const auto& [word, unused] : seen) words.emplace_back(word);
    std::sort(words.begin(), words.end());
    for (std::uint32_t id = 0; id < words.size(); ++id) ids_of.emplace(words[id], id);
  }
  Ids ids(const std::vector<std::string>& set) const {
    Ids out;
    out.reserve(set.size());
    for (const auto& word : set) out.push_back(ids_of.at(word));  // sorted, as the set is
    return out;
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
};

struct Candidate {
  std::size_t row;
  std::uint64_t hash;
  bool blank_body;
  Ids keywords;
  Ids title_words;
};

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
  std::vector<std::vector<std::string>> keyword_sets, title_sets;
  for (const std::size_t row : candidates) {
    const auto& r = rows[row];
    keyword_sets.push_back(tokenize_keywords(r.title + "\n" + r.body));
    title_sets.push_back(title_words(r.title));
  }
  const Dictionary keywords(keyword_sets);
  const Dictionary titles(title_sets);
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const auto& r = rows[candidates[c]];
    p.data.push_back({candidates[c], content_hash(r.body), trim_white_space(r.body).empty(),
                      keywords.ids(keyword_sets[c]), titles.ids(title_sets[c])});
  }
  keyword_sets.clear();
  title_sets.clear();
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
  for (std::uint32_t i = 0; i < n; ++i) {
    const Candidate& ci = p.data[i];
    touched.clear();
    auto touch = [&](std::uint32_t j) {
      if (flags[j] == 0 && shared[j] == 0) touched.push_back(j);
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
      for (const std::uint32_t j : after(p.keyword_notes[k], i)) touch(j), ++shared[j];
    }
    const auto& bits = p.common_bits[i];
    const bool has_common =
        std::any_of(bits.begin(), bits.end(), [](std::uint64_t w) { return w != 0; });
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
      if (has_common) {
        for (std::size_t w = 0; w < kBitsetWords; ++w) {
          both += static_cast<std::uint32_t>(std::popcount(bits[w] & p.common_bits[j][w]));
        }
      }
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
      if (linked.contains(ci.row, cj.row)) continue;
      const auto& a = rows[ci.row];
      const auto& b = rows[cj.row];
      if (duplicate) {
        edges.push_back({a.id, b.id, "duplicate", std::nullopt});
      } else if (flags[j] & quotes_j) {
        edges.push_back({a.id, b.id, "references", b.title});
      } else if (flags[j] & quoted_by_j) {
        edges.push_back({b.id, a.id, "references", a.title});
      } else if (flags[j] & continues) {
        edges.push_back({a.id, b.id, "continuation",
                         titles.shared_label(ci.title_words, cj.title_words, kContinuationWords)});
      } else {
        const auto percent = static_cast<std::int64_t>(similarity * 100.0);
        edges.push_back({a.id, b.id, "related",
                         std::to_string(percent) + "% \u00b7 " +
                             keywords.shared_label(ci.keywords, cj.keywords, kRelatedWords)});
      }
      linked.insert(ci.row, cj.row);
    }
    for (const std::uint32_t j : touched) flags[j] = 0, shared[j] = 0;
  }
}

}  // namespace quorvel::notes
