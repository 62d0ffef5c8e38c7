#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

namespace quorvel::store {

// Reads the rows' token counts from the full-text table's size rows in ascending row order, one
// step per row, where the index's own lookup seeks each row from the top of the tree.
class DocsizeWalk {
 public:
  explicit DocsizeWalk(sqlite3* db) : db_(db) {}
  ~DocsizeWalk();
  DocsizeWalk(const DocsizeWalk&) = delete;
  DocsizeWalk& operator=(const DocsizeWalk&) = delete;

  // The tokens of row `rowid` over its `columns` columns, or nothing when its size row is not
  // there or not as expected (the caller then asks the index).
  std::optional<std::int64_t> tokens(std::int64_t rowid, int columns);

 private:
  bool seek(std::int64_t rowid);
  bool step();

  sqlite3* db_;
  sqlite3_stmt* rows_ = nullptr;
  bool unavailable_ = false;
  bool on_row_ = false;
  std::int64_t at_ = 0;
};

// One ranked search's pass over the rows that hold its phrase, in ascending row order: the
// figures bm25 takes for its rarity factor (the rows holding the phrase, the table's row count
// and mean row length), and the best scores seen so far, which decide whether a row can still be
// among the `wanted` best.
struct RankPass {
  RankPass(sqlite3* db, std::size_t best_of) : wanted(best_of), sizes(db) {}

  std::size_t wanted;
  DocsizeWalk sizes;
  std::int64_t rows_matched = 0;
  std::int64_t table_rows = 0;
  double mean_tokens = 0;
  bool totals_read = false;
  // The `wanted` highest scores so far, lowest on top.
  std::priority_queue<double, std::vector<double>, std::greater<>> best;
  // The score of the row last let through.
  double last_score = 0;
};

// The name of the filter function below, for "WHERE notes_fts MATCH ?1 AND name(notes_fts)".
inline constexpr const char* kRankFilter = "quorvel_rank_filter";

// Registers on the connection a function for one-phrase searches that scores each row as bm25
// does before its factor for the phrase's rarity (one positive number for all rows of the query,
// known only once every row is counted), counts the row into the RankPass made current by
// `RankPassScope`, and is true only for a row that may be among the pass's wanted best: a row
// whose score is not above the wanted-th best of the rows before it is behind all of them however
// the factor rounds, as a higher score never ranks after a lower and ties go to the lower row.
// Nothing is written to the file.
bool register_rank_filter(sqlite3* db);

class RankPassScope {
 public:
  explicit RankPassScope(RankPass& pass);
  ~RankPassScope();
  RankPassScope(const RankPassScope&) = delete;
  RankPassScope& operator=(const RankPassScope&) = delete;

 private:
  RankPass* previous_;
};

// bm25's inverse document frequency for a phrase held by `matched` of `rows` rows.
double bm25_idf(std::int64_t rows, std::int64_t matched);

// The rank bm25 gives a row of score `score` (as the filter computes it) under rarity `idf`.
double bm25_rank(double idf, double score);

}  // namespace quorvel::store
