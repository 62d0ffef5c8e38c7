#pragma once

#include <sqlite3.h>

#include <cstdint>

namespace quorvel::store {

// The figures of one ranked search that the index's own bm25 takes from a second pass over the
// query's rows: the number of rows that hold the phrase, besides the table's row count and mean
// row length. Filled while the rows are ranked.
struct RankPass {
  std::int64_t rows_matched = 0;
  std::int64_t last_rowid = 0;
  std::int64_t table_rows = 0;
  double mean_tokens = 0;
  bool totals_read = false;
};

// The name of the rank function below, for "rank MATCH 'name()'".
inline constexpr const char* kPartialBm25 = "quorvel_partial_bm25";

// Registers on the connection a rank function that gives, for a one-phrase query, bm25's score
// before its factor for the phrase's rarity (the same arithmetic as the built-in bm25 otherwise),
// negated, and counts the rows it sees into the RankPass made current by `RankPassScope`. As that
// factor is one positive number for all rows of the query, the order is bm25's but for rounding;
// the caller recomputes the exact rank of the rows it keeps. Nothing is written to the file.
bool register_partial_bm25(sqlite3* db);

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

}  // namespace quorvel::store
