#include "notes/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <utility>

namespace quorvel::notes {
namespace {

bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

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

std::string_view trim_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (!is_white_space(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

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
