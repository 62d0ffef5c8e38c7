#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel::graph {

// Finds which of many byte patterns occur in a text, in one pass over the text.
class PatternSet {
 public:
  explicit PatternSet(const std::vector<std::string_view>& patterns);

  // The indexes of the patterns that occur in `text`, each once, in no particular order.
  std::vector<std::uint32_t> found_in(std::string_view text) const;

 private:
  static constexpr std::uint32_t none = UINT32_MAX;
  struct Node {
    std::vector<std::pair<unsigned char, std::uint32_t>> next;  // sorted by byte
    std::uint32_t fail = 0;
    std::uint32_t pattern = none;  // the pattern ending here
    std::uint32_t output = none;   // the nearest node on the fail chain that ends a pattern
  };
  std::uint32_t child(std::uint32_t node, unsigned char byte) const;
  std::uint32_t step(std::uint32_t node, unsigned char byte) const;

  std::vector<Node> nodes_;
  std::uint32_t root_next_[256];
};

}  // namespace quorvel::graph
