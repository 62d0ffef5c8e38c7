/*
 * Builds the expected graph in passes whose order shows in the result: nodes and the title index,
 * then wikilinks, then shared tags, then a comparison of each remaining pair of candidates. The
 * set of linked pairs carries over from the tag pass to the last one, so a pair joined by a tag
 * gets no further edge there. Wikilinks stay out of that set, so a pair may have a wikilink and
 * another edge as well.
 */
#pragma once

// The relationship graph computed the plain way: every rule as written, every pair of candidates
// compared with string sets. The real build_graph must give the same reply, byte for byte.

#include <algorithm>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "graph/keywords.hpp"
#include "graph/record.hpp"
#include "notes/text.hpp"
#include "store/notes.hpp"
#include "store/tags_text.hpp"

namespace quorvel::test {

inline graph::GraphData reference_graph(const std::vector<store::GraphNoteRow>& rows) {
  using graph::GraphEdge;
  graph::GraphData graph;
  std::map<std::string, std::string> title_index;
  for (const auto& r : rows) {
    graph.nodes.push_back(
        {r.id, r.title, store::parse_tags(r.tags), graph::count_words(r.body), r.folder_id});
    // When several notes have the same title, the last row takes it, and links by that title lead
    // there.
    if (!r.title.empty()) title_index[r.title] = r.id;
  }
  // "]" and "|" are ASCII, so a byte-wise engine finds the same matches as a character-wise one.
  const std::regex link(R"(\[\[([^\]|]+?)(?:\|[^\]]+)?\]\])");
  for (const auto& r : rows) {
    // One edge per target, however often the body links to it. A link to the note itself or to an
    // unknown title gives none.
    std::set<std::string> targets;
    for (std::sregex_iterator m(r.body.begin(), r.body.end(), link), end; m != end; ++m) {
      const auto found = title_index.find(std::string(notes::trim_white_space((*m)[1].str())));
      if (found == title_index.end() || found->second == r.id) continue;
      if (targets.insert(found->second).second)
        graph.edges.push_back({r.id, found->second, "wikilink", {}});
    }
  }
  // A vector instead of a map, because the order in which tags are first met decides the order of
  // the edges and which tag labels a pair that shares several.
  std::vector<std::pair<std::string, std::vector<std::string>>> tag_table;  // first met first
  for (const auto& node : graph.nodes) {
    for (const auto& tag : node.tags) {
      auto entry =
          std::find_if(tag_table.begin(), tag_table.end(), [&](auto& e) { return e.first == tag; });
      if (entry == tag_table.end()) entry = tag_table.insert(tag_table.end(), {tag, {}});
      // parse_tags keeps repeats, so a note tagged "a,a" would otherwise be listed twice and be
      // paired with itself.
      if (std::find(entry->second.begin(), entry->second.end(), node.id) == entry->second.end()) {
        entry->second.push_back(node.id);
      }
    }
  }
  std::set<std::pair<std::string, std::string>> linked;
  // Puts the smaller id first, so that a pair is found in the set whichever way round it was met.
  auto ordered = [](const std::string& x, const std::string& y) {
    return std::pair{std::min(x, y), std::max(x, y)};
  };
  for (const auto& [tag, ids] : tag_table) {
    // A tag on a single note joins nothing, and one on more than 8 notes is passed over; 8 notes
    // give at most 28 pairs.
    if (ids.size() < 2 || ids.size() > 8) continue;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      for (std::size_t j = i + 1; j < ids.size(); ++j) {
        const auto pair = ordered(ids[i], ids[j]);
        if (linked.insert(pair).second)
          graph.edges.push_back({pair.first, pair.second, "shared-tag", tag});
      }
    }
  }
  std::vector<const store::GraphNoteRow*> cands;
  for (const auto& r : rows) {
    // The underscore is looked for in the untrimmed title, so " _x" remains a candidate while "_x"
    // does not.
    if (!notes::trim_white_space(r.title).empty() && r.title[0] != '_') cands.push_back(&r);
  }
  auto shared = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> both;  // both sorted: the label names the first ones in byte order
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
  };
  auto join = [](const std::vector<std::string>& words, std::size_t count) {
    std::string out;
    for (std::size_t k = 0; k < words.size() && k < count; ++k) out += (k ? ", " : "") + words[k];
    return out;
  };
  // Worked out once per candidate and kept at the same index as in cands, since the loops below
  // read them for every pair.
  std::vector<std::vector<std::string>> cand_keys;
  std::vector<std::uint64_t> cand_hash;
  for (const auto* c : cands) {
    cand_keys.push_back(graph::tokenize_keywords(c->title + "\n" + c->body));
    cand_hash.push_back(graph::content_hash(c->body));
  }
  for (std::size_t i = 0; i < cands.size(); ++i) {
    const auto& a = *cands[i];
    const auto& a_keys = cand_keys[i];
    for (std::size_t j = i + 1; j < cands.size(); ++j) {
      const auto& b = *cands[j];
      const auto pair = ordered(a.id, b.id);
      if (linked.contains(pair)) continue;
      std::optional<GraphEdge> edge;
      const auto& b_keys = cand_keys[j];
      // Title words count only for two notes in the same folder; notes without a folder share
      // none.
      const auto words = a.folder_id && a.folder_id == b.folder_id
                             ? shared(graph::title_words(a.title), graph::title_words(b.title))
                             : std::vector<std::string>{};
      const auto keys = shared(a_keys, b_keys);
      // Shared keywords divided by all distinct keywords of both notes: 10 and 12 keywords with 3
      // in common give 3 / 19, about 0.158, which the label cuts to "15%". Empty lists are caught
      // first, as two of them would divide zero by zero.
      const double similarity =
          a_keys.empty() || b_keys.empty()
              ? 0.0
              : double(keys.size()) / double(a_keys.size() + b_keys.size() - keys.size());
      // The first rule that fits decides the pair's only edge, so the order of the branches is
      // part of the result. Blank bodies hash alike without being duplicates, hence the extra
      // check.
      if (cand_hash[i] == cand_hash[j] && !notes::trim_white_space(a.body).empty()) {
        // The edge runs from the note whose body holds the title to the note so titled. Titles
        // need at least 9 bytes, and when both notes name each other only the edge from a to b is
        // made.
        edge = GraphEdge{a.id, b.id, "duplicate", {}};
      } else if (b.title.size() > 8 && a.body.find(b.title) != std::string::npos) {
        edge = GraphEdge{a.id, b.id, "references", b.title};
      } else if (a.title.size() > 8 && b.body.find(a.title) != std::string::npos) {
        edge = GraphEdge{b.id, a.id, "references", a.title};
      } else if (words.size() >= 2) {
        edge = GraphEdge{a.id, b.id, "continuation", join(words, 3)};
      } else if (!a_keys.empty() && !b_keys.empty() && similarity >= 0.08 && keys.size() >= 3) {
        edge = GraphEdge{a.id, b.id, "related",
                         std::to_string(static_cast<long long>(similarity * 100.0)) + "% \u00b7 " +
                             join(keys, 5)};
      }
      if (edge) {
        linked.insert(pair);
        graph.edges.push_back(*edge);
      }
    }
  }
  return graph;
}

}  // namespace quorvel::test
