/*
 * Turns the vault's note rows into a graph. build_graph reads the rows through the open session,
 * and graph_of_rows does the rest without the database: it indexes the titles, makes the nodes and
 * link targets in parallel blocks, then adds wikilink, shared tag and compared edges in that
 * order. A node has the same index as its row, which lets edges name rows.
 */
#include "graph/graph.hpp"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "graph/pairs.hpp"
#include "graph/keywords.hpp"
#include "common/parallel.hpp"
#include "notes/text.hpp"
#include "notes/wikilinks.hpp"
#include "store/tags_text.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::graph {
namespace {

// A tag on more notes than this joins none of them; a group of eight gives at most 28 edges.
constexpr std::size_t kMaxTagGroup = 8;
constexpr std::size_t kRowsPerBlock = 64;

using TitleIndex = std::unordered_map<std::string_view, std::uint32_t>;

// The rows this row links to, each once, in the order of their first link.
std::vector<std::uint32_t> linked_rows(std::uint32_t row, std::string_view body,
                                       const TitleIndex& titles) {
  std::vector<std::uint32_t> out;
  std::unordered_set<std::uint32_t> seen;
  for (const std::string_view target : notes::wikilink_targets(body)) {
    // Titles match byte for byte, so letter case counts; a link to an unknown title or to the note
    // itself is dropped.
    const auto found = titles.find(trim_white_space(target));
    if (found == titles.end() || found->second == row) continue;
    if (seen.insert(found->second).second) out.push_back(found->second);
  }
  return out;
}

// The nodes, and per row the rows it links to; every row on its own, so in blocks on a few threads.
std::vector<std::vector<std::uint32_t>> make_nodes(const std::vector<store::GraphNoteRow>& rows,
                                                   const TitleIndex& titles, Graph& graph) {
  // Both vectors get their full size before the threads start, so each row writes only its own
  // elements and nothing is reallocated meanwhile.
  graph.nodes.resize(rows.size());
  std::vector<std::vector<std::uint32_t>> links(rows.size());
  for_each_index(rows.size(), kRowsPerBlock, [&](std::size_t row) {
    const auto& r = rows[row];
    graph.nodes[row] = {r.id, r.title, store::parse_tags(r.tags), count_words(r.body), r.folder_id};
    links[row] = linked_rows(static_cast<std::uint32_t>(row), r.body, titles);
  });
  return links;
}

void add_shared_tags(const std::vector<store::GraphNoteRow>& rows, LinkedPairs& linked,
                     Graph& graph) {
  // Tags in the order they are first met, so the edges come out the same on every call.
  std::vector<std::pair<std::string_view, std::vector<std::uint32_t>>> groups;
  std::unordered_map<std::string_view, std::size_t> group_of;
  for (std::uint32_t row = 0; row < graph.nodes.size(); ++row) {
    for (const std::string& tag : graph.nodes[row].tags) {
      // The keys are views of the tag strings inside graph.nodes, so the nodes must stay unchanged
      // while the groups are in use.
      const auto [at, added] = group_of.try_emplace(tag, groups.size());
      if (added) groups.push_back({tag, {}});
      auto& members = groups[at->second].second;
      // Rows come in ascending order, so comparing with the last member is enough to drop a tag
      // that a note holds twice.
      if (members.empty() || members.back() != row) members.push_back(row);
    }
  }
  for (const auto& [tag, members] : groups) {
    if (members.size() < 2 || members.size() > kMaxTagGroup) continue;
    for (std::size_t i = 0; i < members.size(); ++i) {
      for (std::size_t j = i + 1; j < members.size(); ++j) {
        // A pair sharing several tags gets one edge, labelled with the tag met first.
        if (!linked.insert(members[i], members[j])) continue;
        // The edge runs from the smaller id to the larger, whatever the order of the rows.
        const bool in_order = rows[members[i]].id < rows[members[j]].id;
        graph.add(in_order ? members[i] : members[j], in_order ? members[j] : members[i],
                  EdgeKind::shared_tag, tag);
      }
    }
  }
}

bool is_candidate(const std::string& title) {
  // Notes turned down here are still nodes and can have wikilink and tag edges; they are only left
  // out of the comparison.
  return !trim_white_space(title).empty() && !title.starts_with('_');
}

}  // namespace

Graph graph_of_rows(const std::vector<store::GraphNoteRow>& rows) {
  Graph graph;
  TitleIndex titles;
  for (std::uint32_t row = 0; row < rows.size(); ++row) {
    // Where rows share a title, the last one receives the links. The keys are views into `rows`.
    if (!rows[row].title.empty()) titles[rows[row].title] = row;
  }
  const auto links = make_nodes(rows, titles, graph);
  for (std::uint32_t row = 0; row < rows.size(); ++row) {
    for (const std::uint32_t target : links[row]) graph.add(row, target, EdgeKind::wikilink);
  }
  LinkedPairs linked;
  add_shared_tags(rows, linked, graph);
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t row = 0; row < rows.size(); ++row) {
    if (is_candidate(rows[row].title)) candidates.push_back(row);
  }
  // Comes last because `linked` must already hold the tag pairs, which the comparison skips.
  compare_candidates(rows, candidates, linked, graph);
  return graph;
}

GraphData graph_from_rows(const std::vector<store::GraphNoteRow>& rows) {
  return graph_data(graph_of_rows(rows));
}

CmdResult<Graph> build_graph(vault::AppState& state) {
  return vault::with_open_vault(state, [](vault::VaultSession& session) -> CmdResult<Graph> {
    auto rows = store::list_all_note_bodies_for_graph(session.db);
    if (!rows) return std::unexpected(rows.error());
    return graph_of_rows(*rows);
  });
}

}  // namespace quorvel::graph
