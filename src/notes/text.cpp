#include "notes/text.hpp"

#include <array>
#include <utility>

namespace quorvel::notes {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size()) {
    out.append(text, start, at - start);
    out.append(to);
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

}  // namespace

std::string strip_html(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  bool inside_tag = false;
  for (char c : text) {
    if (c == '<') {
      inside_tag = true;
    } else if (c == '>') {
      inside_tag = false;
    } else if (!inside_tag) {
      plain.push_back(c);
    }
  }
  // "&amp;" last, so an escaped reference stays a reference.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReferences = {{
      {"&nbsp;", " "},
      {"&lt;", "<"},
      {"&gt;", ">"},
      {"&quot;", "\""},
      {"&#39;", "'"},
      {"&amp;", "&"},
  }};
  for (auto [reference, character] : kReferences) {
    if (plain.find(reference) != std::string::npos) replace_all(plain, reference, character);
  }
  return plain;
}

std::vector<std::string> parse_tags(std::string_view text) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    auto piece = trim_white_space(text.substr(start, comma - start));
    if (!piece.empty()) tags.emplace_back(piece);
    start = comma + 1;
  }
  return tags;
}

std::string join_tags(const std::optional<std::vector<std::string>>& tags) {
  std::string joined;
  if (!tags) return joined;
  for (const auto& tag : *tags) {
    auto item = trim_white_space(tag);
    if (item.empty()) continue;
    if (!joined.empty()) joined.push_back(',');
    joined.append(item);
  }
  return joined;
}

}  // namespace quorvel::notes
