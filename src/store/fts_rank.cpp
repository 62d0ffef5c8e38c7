/*
 * Scores the rows of a one-phrase full-text search from inside SQLite while the search statement
 * is being stepped. A RankPassScope makes a RankPass current, and the filter then runs for each
 * matching row, taking its length from the DocsizeWalk or else from the index and adding to the
 * pass's count and best scores. Only when the statement has run to its end is the count complete,
 * and bm25_idf and bm25_rank can turn the kept scores into ranks.
 */
#include "store/fts_rank.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorvel::store {
namespace {

// The filter is registered without user data, so this is how it finds its pass; being per thread,
// it keeps searches on different threads apart.
thread_local RankPass* current_pass = nullptr;

// The built-in bm25's constants.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

void rank_filter(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result, int,
                 sqlite3_value**) {
  RankPass* pass = current_pass;
  if (pass == nullptr || api->xPhraseCount(fts) != 1) {
    sqlite3_result_error(result, "quorvel_rank_filter: only for one-phrase searches", -1);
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
  // Counted before the score is tested, because the rarity factor needs the refused rows too.
  ++pass->rows_matched;

  // As bm25 sums them: every instance of the phrase weighs 1.0. The phrase's own iterator counts
  // them without building the table of instances of every phrase.
  int instances = 0;
  Fts5PhraseIter iterator;
  int column = 0, offset = 0;
  rc = api->xPhraseFirst(fts, 0, &iterator, &column, &offset);
  if (rc != SQLITE_OK) return sqlite3_result_error_code(result, rc);
  for (; column >= 0; api->xPhraseNext(fts, &iterator, &column, &offset)) ++instances;
  int row_tokens = 0;
  if (auto walked = pass->sizes.tokens(api->xRowid(fts), api->xColumnCount(fts))) {
    row_tokens = static_cast<int>(*walked);
  } else if ((rc = api->xColumnSize(fts, -1, &row_tokens)) != SQLITE_OK) {
    return sqlite3_result_error_code(result, rc);
  }
  const double frequency = static_cast<double>(instances);
  const double D = static_cast<double>(row_tokens);
  // A phrase found once in a row of mean length scores 2.2 / 2.2 = 1; found three times there, 6.6
  // / 4.2, about 1.57.
  const double score =
      (frequency * (kK1 + 1.0)) / (frequency + kK1 * (1 - kB + kB * D / pass->mean_tokens));

  // Until the heap is full every row passes; after that a score must beat the lowest kept one, and
  // an equal score is refused. With `wanted` at 0 the empty heap's top is never read.
  if (pass->best.size() < pass->wanted) {
    pass->best.push(score);
  } else if (pass->wanted > 0 && score > pass->best.top()) {
    pass->best.pop();
    pass->best.push(score);
  } else {
    return sqlite3_result_int(result, 0);
  }
  pass->last_score = score;
  sqlite3_result_int(result, 1);
}

// SQLite's variable-length integer: big-endian groups of seven bits, the high bit set on every
// byte but the last, the ninth byte carrying eight bits.
std::optional<std::uint64_t> read_varint(const unsigned char*& at, const unsigned char* end) {
  // The bytes 0x81 0x00 give (1 << 7) | 0 = 128. Input that ends inside a number gives nothing.
  std::uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at == end) return std::nullopt;
    const unsigned char byte = *at++;
    if (i == 8) return (value << 8) | byte;
    value = (value << 7) | (byte & 0x7f);
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

fts5_api* fts5_api_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
    return nullptr;
  // SQLite hands over the address of `api`, and the fts5() call writes the pointer through it
  // during the step; if that fails, `api` stays null.
  sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
  return api;
}

}  // namespace

DocsizeWalk::~DocsizeWalk() {
  sqlite3_finalize(rows_);
}

bool DocsizeWalk::step() {
  on_row_ = sqlite3_step(rows_) == SQLITE_ROW;
  if (on_row_) at_ = sqlite3_column_int64(rows_, 0);
  return on_row_;
}

bool DocsizeWalk::seek(std::int64_t rowid) {
  if (rows_ == nullptr) {
    if (sqlite3_prepare_v2(db_, "SELECT id, sz FROM notes_fts_docsize WHERE id >= ?1", -1, &rows_, nullptr) !=
        SQLITE_OK) {
      // Remembered so that later rows go straight to the index instead of preparing again.
      unavailable_ = true;
      return false;
    }
  } else {
    // A statement must be reset before its parameter can be bound anew.
    sqlite3_reset(rows_);
  }
  sqlite3_bind_int64(rows_, 1, rowid);
  return step();
}

std::optional<std::int64_t> DocsizeWalk::tokens(std::int64_t rowid, int columns) {
  // Stepping past a few rows is cheaper than a seek; far ahead, as for a rare word, seek.
  constexpr std::int64_t kStepsBeforeSeek = 16;
  if (unavailable_) return std::nullopt;
  // From row 100, row 110 is reached by stepping, while row 117 (17 ahead) or row 90 (behind)
  // takes a seek.
  if (rows_ == nullptr || !on_row_ || at_ > rowid || rowid - at_ > kStepsBeforeSeek) {
    if (!seek(rowid)) return std::nullopt;
  }
  while (at_ < rowid) {
    if (!step()) return std::nullopt;
  }
  // The walk has landed past a missing row; it stays there, ready for a later request.
  if (at_ != rowid) return std::nullopt;
  // One count per column, nothing after them, as the index itself insists.
  const auto* at = static_cast<const unsigned char*>(sqlite3_column_blob(rows_, 1));
  const auto* end = at + sqlite3_column_bytes(rows_, 1);
  std::int64_t total = 0;
  for (int column = 0; column < columns; ++column) {
    const auto count = read_varint(at, end);
    if (!count || *count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    total += static_cast<std::int64_t>(*count);
  }
  // Leftover bytes mean another layout than expected, and the filter narrows the total to int.
  if (at != end || total > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return total;
}

bool register_rank_filter(sqlite3* db) {
  fts5_api* api = fts5_api_of(db);
  if (api == nullptr) return false;
  return api->xCreateFunction(api, kRankFilter, nullptr, rank_filter, nullptr) == SQLITE_OK;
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
  // A phrase in half the rows or more gives a logarithm of zero or less, as 6 of 10 does with
  // ln(4.5 / 6.5); the small positive floor keeps higher scores ranking first.
  if (idf <= 0.0) idf = 1e-6;
  return idf;
}

double bm25_rank(double idf, double score) {
  // Negated so that an ascending sort puts the best row first.
  return -1.0 * (0.0 + idf * score);
}

}  // namespace quorvel::store
