/*
 * Builds a trie of all patterns once, then searches a text by moving from node to node, one step
 * per byte. The constructor inserts the patterns, fills the root's table and sets the fail links
 * last, because step reads both the table and the fail links of shallower nodes. Searching changes
 * no member, so threads can share a finished set.
 */
#include "graph/aho_corasick.hpp"

#include <algorithm>

namespace quorvel::graph {

PatternSet::PatternSet(const std::vector<std::string_view>& patterns) : nodes_(1) {
  for (std::uint32_t p = 0; p < patterns.size(); ++p) {
    std::uint32_t node = 0;
    for (const char c : patterns[p]) {
      const auto byte = static_cast<unsigned char>(c);
      std::uint32_t next = child(node, byte);
      if (next == none) {
        next = static_cast<std::uint32_t>(nodes_.size());
        auto& edges = nodes_[node].next;
        edges.insert(
            std::lower_bound(edges.begin(), edges.end(), std::pair{byte, std::uint32_t{0}}),
            {byte, next});
        // This may move the nodes, so `edges` must not be used after it, and `next` is an index,
        // not a pointer.
        nodes_.emplace_back();
      }
      node = next;
    }
    nodes_[node].pattern = p;
  }
  for (unsigned b = 0; b < 256; ++b) {
    const std::uint32_t next = child(0, static_cast<unsigned char>(b));
    root_next_[b] = next == none ? 0 : next;
  }
  // Breadth first, so a node's fail target is finished before the node.
  std::vector<std::uint32_t> queue;
  for (const auto& [byte, next] : nodes_[0].next) queue.push_back(next);
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const std::uint32_t node = queue[at];
    const Node& done = nodes_[nodes_[node].fail];
    // With the patterns "he" and "she", the node of "she" fails to that of "he" and takes it as
    // output, so reaching "she" reports both.
    nodes_[node].output = done.pattern != none ? nodes_[node].fail : done.output;
    for (const auto& [byte, next] : nodes_[node].next) {
      nodes_[next].fail = step(nodes_[node].fail, byte);
      queue.push_back(next);
    }
  }
}

std::uint32_t PatternSet::child(std::uint32_t node, unsigned char byte) const {
  for (const auto& [b, next] : nodes_[node].next) {
    if (b == byte) return next;
    if (b > byte) break;
  }
  return none;
}

std::uint32_t PatternSet::step(std::uint32_t node, unsigned char byte) const {
  // The root is left to its table, which gives 0 for a byte without an edge, so the loop ends.
  while (node != 0) {
    const std::uint32_t next = child(node, byte);
    if (next != none) return next;
    node = nodes_[node].fail;
  }
  return root_next_[byte];
}

std::vector<std::uint32_t> PatternSet::found_in(std::string_view text) const {
  std::vector<std::uint32_t> found;
  std::uint32_t node = 0;
  for (const char c : text) {
    node = step(node, static_cast<unsigned char>(c));
    for (std::uint32_t hit = nodes_[node].pattern != none ? node : nodes_[node].output; hit != none;
         hit = nodes_[hit].output) {
      found.push_back(nodes_[hit].pattern);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace quorvel::graph
