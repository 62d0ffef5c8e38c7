#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/json_writer.hpp"

namespace quorvel::graph {

struct GraphNode {
  std::string id;
  std::string title;
  std::vector<std::string> tags;
  std::int64_t word_count = 0;
  std::optional<std::string> folder_id;
};

struct GraphEdge {
  std::string source;
  std::string target;
  std::string kind;
  std::optional<std::string> label;
};

struct GraphData {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
};

void to_json(nlohmann::ordered_json& out, const GraphNode& node);
void to_json(nlohmann::ordered_json& out, const GraphEdge& edge);
void to_json(nlohmann::ordered_json& out, const GraphData& graph);

enum class EdgeKind : std::uint8_t {
  wikilink,
  shared_tag,
  duplicate,
  references,
  continuation,
  related
};

// An edge between two nodes named by their positions. Its label, when its kind has one, is a
// slice of the graph's label text.
struct NodeEdge {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  EdgeKind kind = EdgeKind::wikilink;
  std::uint32_t label_size = 0;
  std::size_t label_at = 0;
};

// The graph as the command replies it. A large vault has hundreds of thousands of edges: as
// records with texts of their own they cost more to make and to write out than to find.
struct Graph {
  std::vector<GraphNode> nodes;
  std::vector<NodeEdge> edges;
  std::string labels;

  void add(std::uint32_t source, std::uint32_t target, EdgeKind kind) {
    edges.push_back({source, target, kind, 0, labels.size()});
  }
  void add(std::uint32_t source, std::uint32_t target, EdgeKind kind, std::string_view label) {
    edges.push_back({source, target, kind, static_cast<std::uint32_t>(label.size()),
                     labels.size()});
    labels += label;
  }
  // Appends the other graph's edges after these (its nodes are the same nodes).
  void append_edges(const Graph& other);
};

std::string_view edge_kind_name(EdgeKind kind);

// The same JSON as the GraphData of graph_data() would give.
void write_json(ipc::JsonWriter& out, const Graph& graph);
void write_json(ipc::JsonWriter& out, const GraphNode& node);

GraphData graph_data(const Graph& graph);

}  // namespace quorvel::graph
