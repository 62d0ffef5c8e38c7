// Database cost of one note save (note row, update-log row, full-text row) as the vault grows.
// Each size gets its own vault, filled in one transaction; then random notes are saved one
// transaction each, as the notes service does. The plain full-text replacement, which finds the
// old row by scanning the note_id column, runs beside it for comparison.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/uuid.hpp"
#include "store/db.hpp"
#include "store/fts.hpp"
#include "store/notes.hpp"
#include "store/sql.hpp"
#include "store/updates.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quorvel;
using namespace quorvel::store;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodyBytes = 2048;
// Also the number of samples behind the upsert, append, reindex and commit medians.
constexpr int kSaves = 300;

// A xorshift generator: the same seed gives the same sequence on every run. The seed must not be
// zero, because shifts and xors of zero stay zero.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Gives 0 to n - 1; n must not be zero, as it is the divisor.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

std::vector<std::string> make_vocabulary(Random& random) {
  std::vector<std::string> words;
  for (int i = 0; i < 20000; ++i) {
    std::string word;
    // Lengths run from 3 to 10 letters. Words are drawn independently, so the same one may appear
    // twice.
    const std::size_t length = 3 + random.below(8);
    for (std::size_t j = 0; j < length; ++j)
      word.push_back(static_cast<char>('a' + random.below(26)));
    words.push_back(std::move(word));
  }
  return words;
}

std::string make_body(Random& random, const std::vector<std::string>& words) {
  std::string body;
  // Stops after the word that reaches the limit, so no word is cut. The longest case is 2,047
  // bytes plus a 10-letter word and its space, 2,058 in all.
  while (body.size() < kBodyBytes) {
    body += words[random.below(words.size())];
    body.push_back(' ');
  }
  return body;
}

Bytes make_blob(Random& random, std::size_t size) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random.next());
  return bytes;
}

template <class T>
void check(const DbResult<T>& result, const char* what) {
  // Ends the whole process on the first failure, so a step that did not do its work never enters
  // the figures.
  if (!result) {
    std::fprintf(stderr, "%s failed: %s\n", what, result.error().message().c_str());
    std::exit(1);
  }
}

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Works on a copy and needs at least one value. For the 300 saves it returns the sorted value at
// index 150, the upper of the two middle ones.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The full-text replacement that finds the old row by its unindexed note_id column.
DbResult<void> reindex_by_scan(Db& db, const std::string& id, const std::string& title,
                               const std::string& body) {
  // The delete and the insert are two statements; the caller's open transaction makes them one
  // change.
  if (auto done = sql_of(db).execute("DELETE FROM notes_fts WHERE note_id = ?1", id); !done) return done;
  return sql_of(db).execute("INSERT INTO notes_fts(note_id, title, body) VALUES(?1, ?2, ?3)", id, title,
                    body);
}

struct Figures {
  int notes = 0;
  double fill_seconds = 0;
  double first_reindex_ms = 0;
  double upsert_us = 0;
  double append_us = 0;
  double reindex_us = 0;
  double commit_us = 0;
  double scan_reindex_us = 0;

  // Adds up the three row writes. The commit and the comparison scan are left out.
  double sum_us() const { return upsert_us + append_us + reindex_us; }
};

Figures measure(int notes, Random& random, const std::vector<std::string>& words) {
  test::TempDir dir;
  const auto path = dir / "vault.sqlite";
  const std::string passphrase = "bench passphrase";
  std::vector<std::string> ids;
  ids.reserve(static_cast<std::size_t>(notes));
  Figures figures;
  figures.notes = notes;
  {
    // The enclosing braces end this connection's scope before the vault is opened again, so its
    // enlarged cache does not help the measured saves.
    auto opened = Db::open(path, passphrase);
    check(opened, "open");
    Db& db = *opened;
    // Only the fill gets a large page cache; the measured saves run on a fresh connection.
    check(sql_of(db).execute_script("PRAGMA cache_size = -262144"), "cache size");
    const auto started = Clock::now();
    // One transaction for the whole fill, so its time holds a single commit however many notes
    // there are. An error returned from the lambda is reported by the check after it.
    auto filled = db.transaction([&]() -> DbResult<void> {
      for (int i = 0; i < notes; ++i) {
        ids.push_back(new_uuid());
        const std::string& id = ids.back();
        const std::string body = make_body(random, words);
        const std::string title = "Note " + std::to_string(i);
        if (auto done = upsert_note_snapshot(db, id, title, std::nullopt, "bench",
                                             make_blob(random, kBodyBytes + 64), 1, 1000 + i);
            !done) {
          return done;
        }
        if (auto done = append_update(db, id, "device", 1, make_blob(random, 256), 1000 + i);
            !done) {
          return done;
        }
        if (auto done = reindex_fts(db, id, title, body); !done) return done;
      }
      return {};
    });
    check(filled, "fill");
    figures.fill_seconds = std::chrono::duration<double>(Clock::now() - started).count();
  }

  // A fresh connection, as after an unlock: its first save learns where the full-text rows are.
  auto opened = Db::open(path, passphrase);
  check(opened, "reopen");
  Db& db = *opened;
  {
    const std::string& id = ids[random.below(ids.size())];
    const auto started = Clock::now();
    // Must run before the loop of saves below; otherwise the cost of the connection's first
    // reindex would land in one of their samples.
    check(reindex_fts(db, id, "first", make_body(random, words)), "first reindex");
    figures.first_reindex_ms = micros(Clock::now() - started) / 1000;
  }

  std::vector<double> upserts, appends, reindexes, commits, scans;
  for (int save = 0; save < kSaves; ++save) {
    // The note, its text and both blobs are prepared before the transaction begins, so making
    // random data is not part of the measured times.
    const std::string& id = ids[random.below(ids.size())];
    const std::string body = make_body(random, words);
    const Bytes snapshot = make_blob(random, kBodyBytes + 64);
    const Bytes update = make_blob(random, 256);
    // The fill used revision 1, so the saves use 2 to 301. A note drawn twice still gets a higher
    // revision the second time.
    const std::int64_t rev = 2 + save;
    // Takes the write lock now instead of at the first write, which keeps that cost out of the
    // upsert's time. The clock starts after it, so no figure includes it.
    check(sql_of(db).execute_script("BEGIN IMMEDIATE"), "begin");
    auto t0 = Clock::now();
    check(upsert_note_snapshot(db, id, "Saved", std::nullopt, "bench", snapshot, rev, 5000 + save),
          "upsert");
    auto t1 = Clock::now();
    check(append_update(db, id, "device", rev, update, 5000 + save), "append");
    auto t2 = Clock::now();
    check(reindex_fts(db, id, "Saved", body), "reindex");
    auto t3 = Clock::now();
    check(sql_of(db).execute_script("COMMIT"), "commit");
    auto t4 = Clock::now();
    // Neighbouring steps share a time stamp: t1 ends the upsert and starts the append, so no time
    // falls between them.
    upserts.push_back(micros(t1 - t0));
    appends.push_back(micros(t2 - t1));
    reindexes.push_back(micros(t3 - t2));
    commits.push_back(micros(t4 - t3));
  }
  // The scan grows with the vault; a few runs show its level.
  const int scan_runs = notes >= 100000 ? 3 : notes >= 10000 ? 10 : 20;
  // The number of runs falls as the vault grows: 20 at 1,000 notes, 10 at 10,000 and 3 at 100,000.
  for (int run = 0; run < scan_runs; ++run) {
    const std::string& id = ids[random.below(ids.size())];
    const std::string body = make_body(random, words);
    check(sql_of(db).execute_script("BEGIN IMMEDIATE"), "begin");
    auto t0 = Clock::now();
    check(reindex_by_scan(db, id, "Scanned", body), "scan reindex");
    // Sampled before the commit, as the indexed reindex is, so the two figures can be compared
    // directly.
    scans.push_back(micros(Clock::now() - t0));
    check(sql_of(db).execute_script("COMMIT"), "commit");
  }
  figures.upsert_us = median(upserts);
  figures.append_us = median(appends);
  figures.reindex_us = median(reindexes);
  figures.commit_us = median(commits);
  figures.scan_reindex_us = median(scans);
  return figures;
}

}  // namespace

int main() {
  // A fixed seed repeats the words, bodies and note choices from run to run. The one generator
  // goes on through all sizes, so each vault gets different text from the same vocabulary.
  Random random(0x5eed5eed5eedULL);
  const auto words = make_vocabulary(random);
  std::vector<Figures> all;
  fmt::print(
      "Save-path database cost per save (median of {} saves, one transaction each; "
      "bodies ~{} bytes)\n",
      kSaves, kBodyBytes);
  fmt::print("{:>8} {:>8} {:>10} {:>10} {:>11} {:>9} {:>10} {:>15} {:>14}\n", "notes", "fill s",
             "upsert us", "append us", "reindex us", "sum us", "commit us", "scan-reindex us",
             "first reindex");
  // The sizes must stay in ascending order: the ratios below take the first entry as the small
  // vault and the last as the large one.
  for (int notes : {1000, 10000, 100000}) {
    const Figures f = measure(notes, random, words);
    fmt::print(
        "{:>8} {:>8.1f} {:>10.1f} {:>10.1f} {:>11.1f} {:>9.1f} {:>10.1f} {:>15.0f} {:>11.1f} ms\n",
        f.notes, f.fill_seconds, f.upsert_us, f.append_us, f.reindex_us, f.sum_us(), f.commit_us,
        f.scan_reindex_us, f.first_reindex_ms);
    // Shows a finished row at once, even when output is piped, since filling the next vault takes
    // much longer.
    std::fflush(stdout);
    all.push_back(f);
  }
  const Figures& small = all.front();
  const Figures& large = all.back();
  // A ratio near 1 means the cost does not depend on the vault's size; work that grows in step
  // with the notes would come near 100.
  fmt::print(
      "ratio 100k/1k: upsert {:.2f}, append {:.2f}, reindex {:.2f}, sum {:.2f} (scan-reindex "
      "{:.1f})\n",
      large.upsert_us / small.upsert_us, large.append_us / small.append_us,
      large.reindex_us / small.reindex_us, large.sum_us() / small.sum_us(),
      large.scan_reindex_us / small.scan_reindex_us);
  // Divides scan time by reindex time at the largest size: 5,000 us against 50 us would print
  // 100x.
  fmt::print("reindex at 100k against the scan it replaces: {:.0f}x faster\n",
             large.scan_reindex_us / large.reindex_us);
  return 0;
}
