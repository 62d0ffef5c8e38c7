#include "store/fts.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/text.hpp"
#include "store/fts_rank.hpp"
#include "store/like.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

std::string phrase_prefix_query(std::string_view query) {
  std::string unquoted(query);
  std::erase(unquoted, '"');
  return "\"" + std::string(trim_white_space(unquoted)) + "\"*";
}

}  // namespace

DbResult<void> delete_fts_rows(Db& db, std::string_view note_id) {
  // The full-text module's own copy of the rows carries the note id in c0, indexed beside it; a
  // row any writer made is found there.
  auto rowids = sql_of(db).query_all(
      "SELECT id FROM notes_fts_content WHERE c0 = ?1", [](Row& row) { return row.integer(0); }, note_id);
  if (!rowids) return std::unexpected(rowids.error());
  for (std::int64_t rowid : *rowids) {
    if (auto done = sql_of(db).execute("DELETE FROM notes_fts WHERE rowid = ?1", rowid); !done) return done;
  }
  return {};
}

DbResult<void> reindex_fts(Db& db, std::string_view note_id, std::string_view title,
                           std::string_view body) {
  if (auto deleted = delete_fts_rows(db, note_id); !deleted) return deleted;
  return sql_of(db).execute("INSERT INTO notes_fts(note_id, title, body) VALUES(?1, ?2, ?3)", note_id,
                    title, body);
}

namespace {

constexpr std::size_t kMaxSearchHits = 20;

struct RankedHit {
  double score = 0;
  double rank = 0;
  std::int64_t rowid = 0;
  SearchHit hit;
};

}  // namespace

// "ORDER BY rank" ranks every row holding the phrase through the index's sorter, which also keeps
// each row's positions, and bm25 counts those rows in a second pass of its own that for a short
// prefix merges the lists of every matching word again. Instead the rows are read once in row
// order: the filter scores each by bm25 without its rarity factor, counts it, and lets through
// only the rows that can still be among the best, whose title and snippet alone are then read.
// The factor is applied once the count is complete; rows whose exact ranks tie are put in row
// order, as the index's own sort leaves them. The hits and their order are those of
// "ORDER BY rank LIMIT 20".
DbResult<std::vector<SearchHit>> search_fts(Db& db, std::string_view query) {
  RankPass pass(sql_of(db).handle(), kMaxSearchHits);
  RankPassScope current(pass);
  auto statement = sql_of(db).prepare(
      "SELECT rowid, note_id, title, snippet(notes_fts, 2, '<mark>', '</mark>', '…', 10) FROM notes_fts "
      "WHERE notes_fts MATCH ?1 AND quorvel_rank_filter(notes_fts)",
      phrase_prefix_query(query));
  if (!statement) return std::unexpected(statement.error());
  std::vector<RankedHit> taken;
  std::size_t drop_at = 4 * kMaxSearchHits;
  // A row let through earlier falls behind for good once its score is below the wanted-th best
  // by more than the rarity factor's rounding can close; a margin far above that rounding.
  const auto drop_surpassed = [&] {
    const double floor = pass.best.top() * (1 - 1e-9);
    std::erase_if(taken, [&](const RankedHit& ranked) { return ranked.score < floor; });
  };
  while (true) {
    auto more = statement->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    Row row = statement->row();
    RankedHit ranked{pass.last_score, 0, row.integer(0), SearchHit{row.text(1), row.text(2), row.text(3)}};
    if (row.error()) return std::unexpected(*row.error());
    taken.push_back(std::move(ranked));
    if (taken.size() >= drop_at) {
      drop_surpassed();
      drop_at = std::max(drop_at, 2 * taken.size());
    }
  }
  const double idf = bm25_idf(pass.table_rows, pass.rows_matched);
  for (auto& ranked : taken) ranked.rank = bm25_rank(idf, ranked.score);
  std::sort(taken.begin(), taken.end(), [](const RankedHit& a, const RankedHit& b) {
    return a.rank < b.rank || (a.rank == b.rank && a.rowid < b.rowid);
  });
  std::vector<SearchHit> hits;
  for (std::size_t i = 0; i < taken.size() && i < kMaxSearchHits; ++i) hits.push_back(std::move(taken[i].hit));
  return hits;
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

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }

char fold_ascii(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

bool valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  // Bodies are mostly ASCII: eight bytes at a time while no high bit is set.
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < length) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// What SQL LIKE '%[[title]]%' (the title taken literally) decides for a body of valid UTF-8:
// ASCII letters compare without case, every other character exactly, and the text ends at a NUL.
// `link` is "[[title]]" with its ASCII letters folded.
bool holds_link(std::string_view body, std::string_view link) {
  body = body.substr(0, body.find('\0'));
  for (std::size_t at = body.find("[["); at != std::string_view::npos; at = body.find("[[", at + 1)) {
    if (body.size() - at < link.size()) return false;
    bool same = true;
    for (std::size_t i = 2; i < link.size() && same; ++i) same = fold_ascii(body[at + i]) == link[i];
    if (same) return true;
  }
  return false;
}

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The title's pieces between ASCII blanks that hold a word for the index. Blanks always separate
// the index's words, so every piece is a run of the title's own words and a body linking to the
// title holds each piece as a phrase.
std::vector<std::string_view> word_pieces(std::string_view title) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (at < title.size()) {
    while (at < title.size() && is_ascii_blank(title[at])) ++at;
    std::size_t end = at;
    while (end < title.size() && !is_ascii_blank(title[end])) ++end;
    if (end > at && has_word_characters(title.substr(at, end - at))) pieces.push_back(title.substr(at, end - at));
    at = end;
  }
  return pieces;
}

// Of the title's pieces, the one the fewest bodies hold. The rows of every piece are read side by
// side, one each in turn, until the first list ends: the work is bounded by the rarest piece.
// Matching the whole title as a phrase instead walked the list of its most common word (say
// "Note", in nearly every body) to the end.
DbResult<std::string> rarest_piece(Db& db, const std::vector<std::string_view>& pieces) {
  if (pieces.size() == 1) return std::string(pieces.front());
  std::vector<Statement> lists;
  lists.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    auto statement = sql_of(db).prepare("SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?1", phrase_in_body(piece));
    if (!statement) return std::unexpected(statement.error());
    lists.push_back(std::move(*statement));
  }
  while (true) {
    for (std::size_t i = 0; i < lists.size(); ++i) {
      auto more = lists[i].step();
      if (!more) return std::unexpected(more.error());
      if (!*more) return std::string(pieces[i]);
    }
  }
}

DbResult<std::vector<BacklinkRow>> backlinks_by_like(Db& db, std::string_view title) {
  return sql_of(db).query_all("SELECT note_id, title FROM notes_fts WHERE body LIKE ?1 ESCAPE '\\'",
                      [](Row& row) { return BacklinkRow{row.text(0), row.text(1)}; },
                      "%[[" + escape_like(title) + "]]%");
}

}  // namespace

// Every row whose body holds "[[title]]" also holds each of the title's pieces as a phrase, so the
// index narrows the rows to those holding the rarest piece; the link itself is then sought in each body without SQL's LIKE, which is
// most of the cost once many notes link to the title. The result equals a LIKE scan of every row.
DbResult<std::vector<BacklinkRow>> list_backlinks(Db& db, std::string_view title) {
  // LIKE ends a pattern at a NUL and reads invalid UTF-8 its own way: such titles keep to it.
  if (title.find('\0') != std::string_view::npos || !valid_utf8(title)) return backlinks_by_like(db, title);
  std::string link = "[[";
  for (char c : title) link.push_back(fold_ascii(c));
  link += "]]";
  const auto pieces = word_pieces(title);
  std::optional<std::string> narrowing;
  if (!pieces.empty()) {
    auto rarest = rarest_piece(db, pieces);
    if (!rarest) return std::unexpected(rarest.error());
    narrowing = std::move(*rarest);
  }
  auto statement = narrowing ? sql_of(db).prepare("SELECT note_id, title, body FROM notes_fts WHERE notes_fts MATCH ?1",
                                          phrase_in_body(*narrowing))
                             : sql_of(db).prepare("SELECT note_id, title, body FROM notes_fts");
  if (!statement) return std::unexpected(statement.error());
  std::optional<Statement> like_check;
  std::vector<BacklinkRow> rows;
  while (true) {
    auto more = statement->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return rows;
    Row row = statement->row();
    const std::string_view body = row.text_view(2);
    if (row.error()) return std::unexpected(*row.error());
    bool linked = false;
    if (valid_utf8(body)) {
      linked = holds_link(body, link);
    } else {
      auto checked = sql_of(db).query_one("SELECT ?1 LIKE ?2 ESCAPE '\\'", [](Row& r) { return r.boolean(0); }, body,
                                  "%[[" + escape_like(title) + "]]%");
      if (!checked) return std::unexpected(checked.error());
      linked = checked->value_or(false);
    }
    if (!linked) continue;
    BacklinkRow hit{row.text(0), row.text(1)};
    if (row.error()) return std::unexpected(*row.error());
    rows.push_back(std::move(hit));
  }
}

}  // namespace quorvel::store
