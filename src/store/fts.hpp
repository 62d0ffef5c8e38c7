#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/db.hpp"

namespace quorvel::store {

struct SearchHit {
  std::string note_id;
  std::string title;
  std::string snippet;
};

struct BacklinkRow {
  std::string note_id;
  std::string title;
};

// Replaces the note's full-text row with its plain title and body.
DbResult<void> reindex_fts(Db& db, std::string_view note_id, std::string_view title,
                           std::string_view body);

// Removes the note's full-text rows, as "DELETE FROM notes_fts WHERE note_id = ?1" does, without
// scanning the table.
DbResult<void> delete_fts_rows(Db& db, std::string_view note_id);

// The query is taken as one phrase, its last word as a prefix; double quotes in it are dropped.
// At most 20 hits, best first, with the matched body terms in <mark>.
DbResult<std::vector<SearchHit>> search_fts(Db& db, std::string_view query);

// Notes whose plain body holds "[[title]]", ASCII letters compared without case. The title is
// matched literally: "%" and "_" in it are no wildcards.
DbResult<std::vector<BacklinkRow>> list_backlinks(Db& db, std::string_view title);

}  // namespace quorvel::store
