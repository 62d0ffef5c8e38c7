#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "graph/record.hpp"
#include "store/notes.hpp"

namespace quorvel::graph {

// Unordered row pairs that already carry an edge other than a wikilink.
class LinkedPairs {
 public:
  // False when the pair was there already.
  bool insert(std::size_t a, std::size_t b) { return pairs_.insert(key(a, b)).second; }
  bool contains(std::size_t a, std::size_t b) const { return pairs_.contains(key(a, b)); }
  bool empty() const { return pairs_.empty(); }

 private:
  static std::uint64_t key(std::size_t a, std::size_t b) {
    if (a > b) std::swap(a, b);
    return (std::uint64_t{a} << 32) | std::uint64_t{b};
  }
  std::unordered_set<std::uint64_t> pairs_;
};

// The "duplicate", "references", "continuation" and "related" edges between the candidate rows
// (given as row positions in row order), first rule first, pairs in row order. Every pair is met
// once, so of the linked pairs only those linked before, by a shared tag, can skip one.
void compare_candidates(const std::vector<store::GraphNoteRow>& rows,
                        const std::vector<std::uint32_t>& candidates, const LinkedPairs& linked,
                        Graph& graph);

}  // namespace quorvel::graph
