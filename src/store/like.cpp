/*
 * Puts a backslash before each backslash, percent sign and underscore: 50%_a becomes 50\%\_a.
 */
#include "store/like.hpp"

namespace quorvel::store {

std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace quorvel::store
