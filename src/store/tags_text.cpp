/*
 * Turns a note's tags from lists or front matter into the single stored text, and that text back
 * into a list. Reading rests on for_each_tag, while each writer builds its text in one pass and
 * differs in what it lets through.
 */
#include "store/tags_text.hpp"

#include <algorithm>

namespace quorvel::store {

std::vector<std::string> parse_tags(std::string_view text) {
  std::vector<std::string> tags;
  // Most notes carry a few tags: one allocation for the list, not one per doubling.
  if (!text.empty()) tags.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
  for_each_tag(text, [&](std::string_view tag) { tags.emplace_back(tag); });
  return tags;
}

std::string join_tags(std::span<const std::string> tags) {
  std::string joined;
  for (const auto& tag : tags) {
    const auto item = trim_white_space(tag);
    if (item.empty()) continue;
    if (!joined.empty()) joined.push_back(',');
    joined.append(item);
  }
  return joined;
}

std::string join_pulled_tags(std::span<const std::string> tags) {
  std::string joined;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    // The comma depends on the index, not on what was written, so an empty item keeps its place:
    // "", "a" gives ",a".
    if (i > 0) joined += ',';
    joined += tags[i];
  }
  return joined;
}

std::string tags_from_front_matter(std::string_view value) {
  std::string_view rest = trim_white_space(value);
  while (rest.starts_with('[')) rest.remove_prefix(1);
  while (rest.ends_with(']')) rest.remove_suffix(1);
  std::string stored;
  std::size_t pos = 0;
  // The bound includes the end, so empty text takes one harmless pass. For "a, b" the stops are 1,
  // 2 and 4; pos then becomes 5 and the loop ends.
  while (pos <= rest.size()) {
    std::size_t stop = rest.find_first_of(" \t\n\r\f\v,", pos);
    if (stop == std::string_view::npos) stop = rest.size();
    // The search splits at ASCII white space only; trimming also strips other Unicode white space
    // from the ends of a piece.
    const std::string_view piece = trim_white_space(rest.substr(pos, stop - pos));
    if (!piece.empty()) {
      if (!stored.empty()) stored += ',';
      stored += piece;
    }
    pos = stop + 1;
  }
  return stored;
}

}  // namespace quorvel::store
