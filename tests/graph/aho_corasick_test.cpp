/*
 * Searches each text for a whole set of patterns at once and expects the indices of those present,
 * in ascending order, compared byte by byte.
 */
#include "graph/aho_corasick.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::graph {
namespace {

TEST(PatternSet, FindsEveryPatternOnceAlsoInsideAndAcrossOthers) {
  struct Case {
    std::vector<std::string_view> patterns;
    std::string text;
    // Indices into patterns, without repeats: "aa" occurs three times in "aaaa" yet is listed
    // once.
    std::vector<std::uint32_t> found;
  };
  const Case cases[] = {
      {{"he", "she", "his", "hers"}, "ushers", {0, 1, 3}},
      {{"he", "she", "his", "hers"}, "", {}},
      {{"abcdefghij", "cdef", "bcdefghijk"}, "xxabcdefghijxx", {0, 1}},
      {{"aaa", "aa"}, "aaaa", {0, 1}},
      {{"aab"}, "aaab", {0}},
      {{"Quarterly report"}, "quarterly report", {}},
      {{"caf\xc3\xa9 notes", "\xc3\xa9"}, "un caf\xc3\xa9 notes", {0, 1}},
      {{"x\xff"}, "a x\xff b", {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PatternSet(c.patterns).found_in(c.text), c.found) << c.text;
  }
}

}  // namespace
}  // namespace quorvel::graph
