/*
 * Turns a graph into JSON by two routes that have to agree: write_json streams it straight to the
 * writer, while graph_data builds records that stand alone for the to_json overloads. Edges name
 * their nodes by position and their labels by a slice of one shared text, so both routes look
 * these up while they run. Positions and slices therefore have to stay valid against nodes and
 * labels, which append_edges ensures by shifting the slices it takes over.
 */
#include "graph/record.hpp"

#include <algorithm>

#include "common/parallel.hpp"

namespace quorvel::graph {
namespace {

// 20000 edges make three blocks, the last one with 3616 edges.
constexpr std::size_t kEdgesPerBlock = 8192;

// The other kinds give a string even when their slice is empty; these two give null. Both output
// routes ask here, so they cannot differ.
bool has_label(EdgeKind kind) { return kind != EdgeKind::wikilink && kind != EdgeKind::duplicate; }

nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// The view points into graph.labels and dies when that text changes. An offset equal to the text's
// size is allowed and gives an empty view.
std::string_view label_of(const Graph& graph, const NodeEdge& edge) {
  return std::string_view(graph.labels).substr(edge.label_at, edge.label_size);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const GraphNode& node) {
  out = {{"id", node.id},
         {"title", node.title},
         {"tags", node.tags},
         {"word_count", node.word_count},
         {"folder_id", optional_text(node.folder_id)}};
}

void to_json(nlohmann::ordered_json& out, const GraphEdge& edge) {
  out = {{"source", edge.source},
         {"target", edge.target},
         {"kind", edge.kind},
         {"label", optional_text(edge.label)}};
}

void to_json(nlohmann::ordered_json& out, const GraphData& graph) {
  out = {{"nodes", graph.nodes}, {"edges", graph.edges}};
}

void Graph::append_edges(const Graph& other) {
  // Taken before the labels are joined: with 10 bytes here, a slice at 4 in the other graph moves
  // to 14.
  const std::size_t base = labels.size();
  edges.reserve(edges.size() + other.edges.size());
  for (NodeEdge edge : other.edges) {
    edge.label_at += base;
    edges.push_back(edge);
  }
  labels += other.labels;
}

std::string_view edge_kind_name(EdgeKind kind) {
  switch (kind) {
    case EdgeKind::wikilink:
      return "wikilink";
    case EdgeKind::shared_tag:
      return "shared-tag";
    case EdgeKind::duplicate:
      return "duplicate";
    case EdgeKind::references:
      return "references";
    case EdgeKind::continuation:
      return "continuation";
    case EdgeKind::related:
      return "related";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

void write_json(ipc::JsonWriter& out, const GraphNode& node) {
  out.begin_object();
  ipc::write_field(out, "id", node.id);
  ipc::write_field(out, "title", node.title);
  ipc::write_field(out, "tags", node.tags);
  ipc::write_field(out, "word_count", node.word_count);
  ipc::write_field(out, "folder_id", node.folder_id);
  out.end_object();
}

void write_json(ipc::JsonWriter& out, const Graph& graph) {
  out.begin_object();
  ipc::write_field(out, "nodes", graph.nodes);
  // Each node's id is encoded once, not once per edge; the edges are written in blocks on a few
  // threads, each block into a text of its own, and the texts follow each other in edge order.
  std::vector<std::string> ids(graph.nodes.size());
  for (std::size_t node = 0; node < ids.size(); ++node) {
    // Leaves ids[node] quoted and escaped, ready to be appended as it is.
    ipc::JsonWriter id(ids[node]);
    id.string(graph.nodes[node].id);
  }
  // Rounds up; without edges there are no blocks and the array stays empty.
  const std::size_t blocks = (graph.edges.size() + kEdgesPerBlock - 1) / kEdgesPerBlock;
  std::vector<std::string> texts(blocks);
  for_each_block(blocks, [&](std::size_t block, std::size_t) {
    const std::size_t begin = block * kEdgesPerBlock;
    const std::size_t end = std::min(graph.edges.size(), begin + kEdgesPerBlock);
    std::string& text = texts[block];
    // Only an estimate: longer edges make the text grow.
    text.reserve((end - begin) * 160);
    ipc::JsonWriter label(text);
    for (std::size_t at = begin; at < end; ++at) {
      const NodeEdge& edge = graph.edges[at];
      // A block starts without a comma because it is handed over below as an array item of its
      // own.
      if (at > begin) text += ',';
      text += "{\"source\":";
      text += ids[edge.source];
      text += ",\"target\":";
      text += ids[edge.target];
      text += ",\"kind\":\"";
      text += edge_kind_name(edge.kind);
      text += "\",\"label\":";
      if (has_label(edge.kind)) {
        // Labels are free text and need escaping; the kind names above do not.
        label.string(label_of(graph, edge));
      } else {
        text += "null";
      }
      text += '}';
    }
  });
  out.key("edges");
  out.begin_array();
  std::size_t size = 0;
  for (const std::string& text : texts) size += text.size() + 1;
  out.reserve_more(size + 2);
  for (const std::string& text : texts) out.encoded(text);
  out.end_array();
  out.end_object();
}

GraphData graph_data(const Graph& graph) {
  GraphData data{graph.nodes, {}};
  data.edges.reserve(graph.edges.size());
  for (const NodeEdge& edge : graph.edges) {
    std::optional<std::string> label;
    if (has_label(edge.kind)) label = std::string(label_of(graph, edge));
    data.edges.push_back({graph.nodes[edge.source].id, graph.nodes[edge.target].id,
                          std::string(edge_kind_name(edge.kind)), std::move(label)});
  }
  return data;
}

}  // namespace quorvel::graph
