#include "store/tags.hpp"

#include <map>
#include <string_view>

#include "store/like.hpp"
#include "store/sql.hpp"
#include "store/tags_text.hpp"

namespace quorvel::store {

DbResult<std::vector<TagCount>> list_tags(Db& db) {
  // In the note list's order, so that the tags are read from the index the list has just read
  // (and left in the page cache) rather than from another as large.
  auto values = sql_of(db).query_all(
      "SELECT tags FROM notes WHERE tags != '' ORDER BY deleted_at, pinned DESC, updated_at DESC",
      [](Row& row) { return row.text(0); });
  if (!values) return std::unexpected(values.error());
  // std::string orders its bytes as unsigned, which is the bytewise order of the UTF-8 text.
  std::map<std::string, std::int64_t, std::less<>> counts;
  for (const std::string& value : *values) {
    for_each_tag(value, [&](std::string_view tag) {
      auto it = counts.find(tag);
      if (it == counts.end()) it = counts.emplace(std::string(tag), 0).first;
      ++it->second;
    });
  }
  std::vector<TagCount> rows;
  rows.reserve(counts.size());
  for (auto& [tag, count] : counts) rows.push_back({tag, count});
  return rows;
}

}  // namespace quorvel::store
