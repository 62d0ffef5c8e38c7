#include "store/fts_rank.hpp"

#include <cmath>

namespace quorvel::store {
namespace {

thread_local RankPass* current_pass = nullptr;

// The built-in bm25's constants.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

void partial_bm25(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int,
                  sqlite3_value**) {
  RankPass* pass = current_pass;
  if (pass == nullptr || api->xPhraseCount(fts) != 1) {
    sqlite3_result_error(result, "quorvel_partial_bm25: only for one-phrase searches", -1);
    return;
  }
  int rc = SQLITE_OK;
  if (!pass->totals_read) {
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    rc = api->xRowCount(fts, &rows);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (rc != SQLITE_OK) return sqlite3_result_error_code(result, rc);
    pass->table_rows = rows;
    pass->mean_tokens = static_cast<double>(tokens) / static_cast<double>(rows);
    pass->totals_read = true;
  }
  const sqlite3_int64 rowid = api->xRowid(fts);
  // The rows are ranked in ascending row order; the rows handed out afterwards in rank order are
  // ranked once more and must not count again.
  if (pass->rows_matched == 0 || rowid > pass->last_rowid) {
    ++pass->rows_matched;
    pass->last_rowid = rowid;
  }

  // As bm25 sums them: every instance of the phrase weighs 1.0.
  double frequency = 0.0;
  int instances = 0;
  rc = api->xInstCount(fts, &instances);
  for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
    int phrase = 0, column = 0, offset = 0;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK) frequency += 1.0;
  }
  int row_tokens = 0;
  if (rc == SQLITE_OK) rc = api->xColumnSize(fts, -1, &row_tokens);
  if (rc != SQLITE_OK) return sqlite3_result_error_code(result, rc);
  const double D = static_cast<double>(row_tokens);
  const double part =
      (frequency * (kK1 + 1.0)) / (frequency + kK1 * (1 - kB + kB * D / pass->mean_tokens));
  sqlite3_result_double(result, -part);
}

fts5_api* fts5_api_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
    return nullptr;
  sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
  return api;
}

}  // namespace

bool register_partial_bm25(sqlite3* db) {
  fts5_api* api = fts5_api_of(db);
  if (api == nullptr) return false;
  return api->xCreateFunction(api, kPartialBm25, nullptr, partial_bm25, nullptr) == SQLITE_OK;
}

RankPassScope::RankPassScope(RankPass& pass) : previous_(current_pass) {
  current_pass = &pass;
}

RankPassScope::~RankPassScope() {
  current_pass = previous_;
}

double bm25_idf(std::int64_t rows, std::int64_t matched) {
  double idf =
      std::log((static_cast<double>(rows - matched) + 0.5) / (static_cast<double>(matched) + 0.5));
  if (idf <= 0.0) idf = 1e-6;
  return idf;
}

}  // namespace quorvel::store
