#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vault/db.hpp"

namespace quorvel::vault {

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
//
// The note_id column of the full-text table has no index, so the note's old row is found through
// a per-connection map from note id to full-text rowid, kept in a temporary table (it never
// reaches the vault file, and it rolls back with the caller's transaction). The map is rebuilt
// from one scan on first use and whenever another connection has committed, which takes in rows
// written by any other writer. Rows deleted behind its back are harmless: a rowid is only trusted
// when its row still names the note. Rows inserted through this connection must go through this
// function.
DbResult<void> reindex_fts(Db& db, std::string_view note_id, std::string_view title,
                           std::string_view body);

// The query is taken as one phrase, its last word as a prefix; double quotes in it are dropped.
// At most 20 hits, best first, with the matched body terms in <mark>.
DbResult<std::vector<SearchHit>> search_fts(Db& db, std::string_view query);

// Notes whose plain body holds "[[title]]", ASCII letters compared without case. The title is
// matched literally: "%" and "_" in it are no wildcards.
DbResult<std::vector<BacklinkRow>> list_backlinks(Db& db, std::string_view title);

}  // namespace quorvel::vault
