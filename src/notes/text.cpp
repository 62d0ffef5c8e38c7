/*
 * Reduces an HTML note body to plain text in two passes: a byte scan drops the tags, then a fixed
 * table of character references is decoded. Decoding comes second, so an escaped "&lt;b&gt;" ends
 * as the visible text "<b>" and is not dropped as a tag.
 */
#include "notes/text.hpp"

#include <array>
#include <utility>

namespace quorvel::notes {
namespace {

// Builds the result in one left-to-right pass and never rescans inserted text. `from` must not be
// empty, or the search would stop advancing.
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
  // A "<" that is never closed drops everything after it, and a ">" outside a tag is dropped too.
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
  // For example "&amp;lt;" matches nothing until the last entry, which leaves "&lt;".
  for (auto [reference, character] : kReferences) {
    if (plain.find(reference) != std::string::npos) replace_all(plain, reference, character);
  }
  return plain;
}

}  // namespace quorvel::notes
