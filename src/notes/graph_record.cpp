/*
 * Turns the compact graph into JSON or into GraphData. An edge holds the indexes of its two nodes
 * and the place of its label in one shared string, and ids and label texts are looked up only on
 * output. Both outputs use the same helpers, so they agree on kind names and on which edges have a
 * label.
 */
#include "notes/graph_record.hpp"

namespace quorvel::notes {
namespace {

// These two kinds are written with a null label, whatever their label_at and label_size hold.
bool has_label(EdgeKind kind) { return kind != EdgeKind::wikilink && kind != EdgeKind::duplicate; }

// The view points into graph.labels, so it must be used before that string changes.
std::string_view label_of(const Graph& graph, const NodeEdge& edge) {
  return std::string_view(graph.labels).substr(edge.label_at, edge.label_size);
}

}  // namespace

void Graph::append_edges(const Graph& other) {
  // Taken before the labels are joined: with 10 bytes already here, a label at 3 in the other
  // graph is found at 13 afterwards. Node indexes are not shifted, so both graphs must number the
  // same nodes alike.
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
  // Reached only by a value that is none of the enumerators.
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
  out.key("edges");
  out.begin_array();
  // Sized once from the texts it will hold: the reply of 10,000 notes is about 80 MB.
  std::size_t ids = 0;
  for (const NodeEdge& edge : graph.edges)
    ids += graph.nodes[edge.source].id.size() + graph.nodes[edge.target].id.size();
  // Ids and labels are counted exactly, with 64 bytes per edge for the rest: two edges with
  // 36-byte ids and 20 bytes of labels ask for 144 + 20 + 128 = 292.
  out.reserve_more(ids + graph.labels.size() + graph.edges.size() * 64);
  for (const NodeEdge& edge : graph.edges) {
    out.begin_object();
    out.key("source");
    out.string(graph.nodes[edge.source].id);
    out.key("target");
    out.string(graph.nodes[edge.target].id);
    out.key("kind");
    out.string(edge_kind_name(edge.kind));
    out.key("label");
    if (has_label(edge.kind)) {
      out.string(label_of(graph, edge));
    } else {
      out.null();
    }
    out.end_object();
  }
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

}  // namespace quorvel::notes
