#include "notes/wikilinks.hpp"

namespace quorvel::notes {

// "]" and "|" are ASCII and never occur inside a multi-byte UTF-8 sequence, so matching bytes
// finds what matching characters finds. The lazy target can only end at the first "]" or "|"
// after it: every shorter end is followed by a target character, which neither "|" nor "]]"
// accepts. A display text runs to the first "]" after the "|", and needs a second "]" there.
std::vector<std::string_view> wikilink_targets(std::string_view body) {
  std::vector<std::string_view> targets;
  std::size_t at = body.find("[[");
  while (at != std::string_view::npos) {
    const std::size_t start = at + 2;
    const std::size_t stop = body.find_first_of("]|", start);
    std::size_t end = std::string_view::npos;
    if (stop != std::string_view::npos && stop > start) {
      if (body[stop] == ']') {
        if (stop + 1 < body.size() && body[stop + 1] == ']') end = stop + 2;
      } else {
        const std::size_t close = body.find(']', stop + 1);
        if (close != std::string_view::npos && close > stop + 1 && close + 1 < body.size() &&
            body[close + 1] == ']') {
          end = close + 2;
        }
      }
    }
    if (stop == std::string_view::npos) break;
    if (end == std::string_view::npos) {
      // Every start up to `stop` meets the same "]" or "|" and fails the same way.
      at = body.find("[[", stop);
    } else {
      targets.push_back(body.substr(start, stop - start));
      at = body.find("[[", end);
    }
  }
  return targets;
}

}  // namespace quorvel::notes
