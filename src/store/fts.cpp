#include "store/fts.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/text.hpp"
#include "store/like.hpp"

namespace quorvel::store {
namespace {

// Temporary objects live in the connection, never in the vault file. The triggers sit on the
// table where the full-text module keeps its own copy of each row (id = rowid, c0 = note_id), so
// every full-text write of this connection, whoever runs it, keeps the map exact.
constexpr const char* kRowidMapSchema =
    "CREATE TEMP TABLE IF NOT EXISTS fts_rowid_map("
    "fts_rowid INTEGER PRIMARY KEY, note_id);"
    "CREATE INDEX IF NOT EXISTS temp.fts_rowid_map_note ON fts_rowid_map(note_id);"
    "CREATE TEMP TABLE IF NOT EXISTS fts_rowid_map_state(data_version INTEGER NOT NULL);"
    "CREATE TEMP TRIGGER IF NOT EXISTS fts_rowid_map_insert AFTER INSERT ON main.notes_fts_content "
    "BEGIN INSERT OR REPLACE INTO fts_rowid_map(fts_rowid, note_id) VALUES(new.id, new.c0); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS fts_rowid_map_update AFTER UPDATE ON main.notes_fts_content "
    "BEGIN DELETE FROM fts_rowid_map WHERE fts_rowid = old.id;"
    " INSERT OR REPLACE INTO fts_rowid_map(fts_rowid, note_id) VALUES(new.id, new.c0); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS fts_rowid_map_delete AFTER DELETE ON main.notes_fts_content "
    "BEGIN DELETE FROM fts_rowid_map WHERE fts_rowid = old.id; END;";

DbResult<void> ensure_rowid_map(Db& db) {
  const auto read_integer = [](Row& row) { return row.integer(0); };
  const auto read_built = [&] {
    return db.query_one("SELECT data_version FROM temp.fts_rowid_map_state", read_integer);
  };
  // The temporary objects are made together, so a readable state means they all exist.
  auto built = read_built();
  if (!built) {
    if (auto created = db.execute_script(kRowidMapSchema); !created) return created;
    built = read_built();
    if (!built) return std::unexpected(built.error());
  }
  // Changes whenever another connection commits to the vault file, never for our own writes.
  auto version = db.query_one("PRAGMA main.data_version", read_integer);
  if (!version) return std::unexpected(version.error());
  if (!*version) return std::unexpected(DbError::sqlite("data_version returned no row"));
  if (*built && **built == **version) return {};

  if (auto done = db.execute("DELETE FROM temp.fts_rowid_map"); !done) return done;
  if (auto done = db.execute("INSERT INTO temp.fts_rowid_map(fts_rowid, note_id) "
                             "SELECT rowid, note_id FROM main.notes_fts");
      !done) {
    return done;
  }
  if (auto done = db.execute("DELETE FROM temp.fts_rowid_map_state"); !done) return done;
  return db.execute("INSERT INTO temp.fts_rowid_map_state(data_version) VALUES(?1)", **version);
}

std::string phrase_prefix_query(std::string_view query) {
  std::string unquoted(query);
  std::erase(unquoted, '"');
  return "\"" + std::string(trim_white_space(unquoted)) + "\"*";
}

}  // namespace

DbResult<void> delete_fts_rows(Db& db, std::string_view note_id) {
  if (auto ready = ensure_rowid_map(db); !ready) return ready;
  auto rowids = db.query_all(
      "SELECT fts_rowid FROM temp.fts_rowid_map WHERE note_id = ?1",
      [](Row& row) { return row.integer(0); }, note_id);
  if (!rowids) return std::unexpected(rowids.error());
  for (std::int64_t rowid : *rowids) {
    // The note_id test costs nothing on one row and keeps a wrong map from deleting a stranger.
    if (auto done =
            db.execute("DELETE FROM notes_fts WHERE rowid = ?1 AND note_id = ?2", rowid, note_id);
        !done) {
      return done;
    }
  }
  return {};
}

DbResult<void> reindex_fts(Db& db, std::string_view note_id, std::string_view title,
                           std::string_view body) {
  if (auto deleted = delete_fts_rows(db, note_id); !deleted) return deleted;
  return db.execute("INSERT INTO notes_fts(note_id, title, body) VALUES(?1, ?2, ?3)", note_id,
                    title, body);
}

DbResult<std::vector<SearchHit>> search_fts(Db& db, std::string_view query) {
  return db.query_all(
      "SELECT note_id, title, snippet(notes_fts, 2, '<mark>', '</mark>', '…', 10) FROM notes_fts "
      "WHERE notes_fts MATCH ?1 ORDER BY rank LIMIT 20",
      [](Row& row) {
        return SearchHit{row.text(0), row.text(1), row.text(2)};
      },
      phrase_prefix_query(query));
}

namespace {

// Whether the full-text tokenizer surely finds a word in the title: it keeps letters, digits and
// private-use characters of Unicode 6.1 as word characters. Only then can the title's words
// narrow the rows before the exact test; counting newer characters as separators errs towards
// the full scan.
bool has_word_characters(std::string_view title) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
  const auto length = static_cast<std::int32_t>(title.size());
  UVersionInfo unicode_6_1 = {6, 1, 0, 0};
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;
    UVersionInfo age;
    u_charAge(c, age);
    if (std::memcmp(age, unicode_6_1, sizeof age) > 0) continue;
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_CO_MASK)) != 0) return true;
  }
  return false;
}

std::string phrase_in_body(std::string_view title) {
  std::string phrase = "body : \"";
  for (char c : title) {
    if (c == '"') phrase.push_back('"');
    phrase.push_back(c);
  }
  phrase.push_back('"');
  return phrase;
}

}  // namespace

// Every row whose body holds "[[title]]" also holds the title's words as a phrase, so the index
// narrows the rows and the LIKE test alone decides; the result equals a scan of every row.
DbResult<std::vector<BacklinkRow>> list_backlinks(Db& db, std::string_view title) {
  const std::string pattern = "%[[" + escape_like(title) + "]]%";
  auto read = [](Row& row) { return BacklinkRow{row.text(0), row.text(1)}; };
  if (!has_word_characters(title)) {
    return db.query_all("SELECT note_id, title FROM notes_fts WHERE body LIKE ?1 ESCAPE '\\'", read,
                        pattern);
  }
  return db.query_all(
      "SELECT note_id, title FROM notes_fts WHERE notes_fts MATCH ?2 AND body LIKE ?1 ESCAPE '\\'",
      read, pattern, phrase_in_body(title));
}

}  // namespace quorvel::store
