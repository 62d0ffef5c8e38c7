/*
 * Builds the graph of notes: one node per row, then edges from wikilinks, from shared tags and
 * from comparing the notes in compare_candidates, in that order. The last two steps share one
 * LinkedPairs, so a pair gets at most one edge from them and a shared tag wins over the
 * comparison. Wikilinks are not entered there, so a wikilinked pair can get a second edge. Notes
 * are named by row index throughout, which is why nodes and rows must keep the same order.
 */
#include "notes/graph.hpp"

#include <string_view>
#include <unordered_map>

#include "notes/graph_pairs.hpp"
#include "notes/keywords.hpp"
#include "notes/text.hpp"
#include "notes/wikilinks.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {
namespace {

// A tag held by 8 notes gives up to 28 edges and one held by 9 gives none, since the pairs grow
// with the square of the group.
constexpr std::size_t kMaxTagGroup = 8;

void add_wikilinks(const std::vector<store::GraphNoteRow>& rows,
                   const std::unordered_map<std::string_view, std::size_t>& titles,
                   std::vector<GraphEdge>& edges) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    std::unordered_set<std::size_t> linked;
    for (const std::string_view target : wikilink_targets(rows[row].body)) {
      const auto found = titles.find(trim_white_space(target));
      if (found == titles.end() || found->second == row) continue;
      // One edge per target, however often the body names it. The set belongs to one row, so two
      // notes that link each other get two edges.
      if (!linked.insert(found->second).second) continue;
      edges.push_back({rows[row].id, rows[found->second].id, "wikilink", std::nullopt});
    }
  }
}

void add_shared_tags(const std::vector<store::GraphNoteRow>& rows,
                     const std::vector<GraphNode>& nodes, LinkedPairs& linked,
                     std::vector<GraphEdge>& edges) {
  // Tags in the order they are first met, so the edges come out the same on every call.
  std::vector<std::pair<std::string_view, std::vector<std::size_t>>> groups;
  std::unordered_map<std::string_view, std::size_t> group_of;
  for (std::size_t row = 0; row < nodes.size(); ++row) {
    for (const std::string& tag : nodes[row].tags) {
      const auto [at, added] = group_of.try_emplace(tag, groups.size());
      if (added) groups.push_back({tag, {}});
      auto& members = groups[at->second].second;
      // Rows come in ascending order, so looking at the last member is enough to drop a tag
      // repeated within one note.
      if (members.empty() || members.back() != row) members.push_back(row);
    }
  }
  for (const auto& [tag, members] : groups) {
    if (members.size() < 2 || members.size() > kMaxTagGroup) continue;
    for (std::size_t i = 0; i < members.size(); ++i) {
      for (std::size_t j = i + 1; j < members.size(); ++j) {
        // A pair sharing several tags gets one edge, labelled with the tag met first.
        if (!linked.insert(members[i], members[j])) continue;
        const std::string& a = rows[members[i]].id;
        const std::string& b = rows[members[j]].id;
        edges.push_back({std::min(a, b), std::max(a, b), "shared-tag", std::string(tag)});
      }
    }
  }
}

// A note left out here is only spared the comparison; it keeps its node, wikilinks and tag edges.
bool is_candidate(const std::string& title) {
  return !trim_white_space(title).empty() && !title.starts_with('_');
}

}  // namespace

GraphData graph_from_rows(const std::vector<store::GraphNoteRow>& rows) {
  GraphData graph;
  graph.nodes.reserve(rows.size());
  std::unordered_map<std::string_view, std::size_t> titles;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const auto& r = rows[row];
    graph.nodes.push_back({r.id, r.title, parse_tags(r.tags), count_words(r.body), r.folder_id});
    // When titles repeat, the last row takes the wikilinks.
    if (!r.title.empty()) titles[r.title] = row;
  }
  add_wikilinks(rows, titles, graph.edges);
  LinkedPairs linked;
  add_shared_tags(rows, graph.nodes, linked, graph.edges);
  std::vector<std::size_t> candidates;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (is_candidate(rows[row].title)) candidates.push_back(row);
  }
  compare_candidates(rows, candidates, linked, graph.edges);
  return graph;
}

CmdResult<GraphData> build_graph(vault::AppState& state) {
  return vault::with_open_vault(state, [](vault::VaultSession& session) -> CmdResult<GraphData> {
    auto rows = store::list_all_note_bodies_for_graph(session.db);
    if (!rows) return std::unexpected(rows.error());
    return graph_from_rows(*rows);
  });
}

}  // namespace quorvel::notes
