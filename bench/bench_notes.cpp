// Notes-service costs as a vault grows, against the bare database work they cannot avoid.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include "common/uuid.hpp"
#include "notes/history.hpp"
#include "notes/notes.hpp"
#include "store/fts.hpp"
#include "store/notes.hpp"
#include "store/updates.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

// Reads the steady clock, so a change of the system time during a run cannot distort a sample. The
// result keeps fractions of a millisecond.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Percentiles {
  double p50;
  double p95;
};

// Sorts its own copy of the samples and picks by index without interpolating: 300 samples give
// indexes 150 and 285. The list must not be empty.
Percentiles percentiles(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 95 / 100]};
}

// Stops at the first word that reaches the size, so the text can run up to 6 bytes over: at most
// one byte short, then a six-letter word and its separator. A fixed seed gives the same text on
// every run.
std::string words(std::mt19937& random, std::size_t bytes) {
  static const char* kWords[] = {"vault", "note",  "garden", "river", "quiet", "maple",
                                 "ledger", "orbit", "signal", "paper", "window", "amber"};
  std::string text;
  while (text.size() < bytes) {
    text += kWords[random() % 12];
    text += random() % 9 == 0 ? "\n" : " ";
  }
  return text;
}

// Times each call separately rather than the whole loop, so that slow outliers show up in p95.
Percentiles sample(int count, const std::function<void(int)>& work) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    work(i);
    times.push_back(ms_since(start));
  }
  return percentiles(times);
}

// Times are in milliseconds. The list is timed in one call, so it has no percentiles.
struct Row {
  std::size_t notes;
  Percentiles save;
  Percentiles floor;
  Percentiles load;
  double list_ms;
};

// The fixed seed repeats the same texts and picks for a given size. The directory is declared
// before the state, so it outlives the open database.
Row measure(std::size_t note_count) {
  test::TempDir dir;
  auto owned_state = test::open_state(dir / "vault.sqlite");
  vault::AppState& state = *owned_state;
  std::mt19937 random(7);
  std::vector<std::string> ids;
  ids.reserve(note_count);
  for (std::size_t i = 0; i < note_count; ++i) {
    // With no id given, the save creates a note; its returned id is kept so that later samples can
    // pick existing notes.
    ids.push_back(*notes::save_note(state, {std::nullopt, "note " + std::to_string(i),
                                            words(random, 2048), std::nullopt, std::nullopt}));
  }
  const int kSamples = 300;
  Row row{note_count, {}, {}, {}, 0};
  row.save = sample(kSamples, [&](int) {
    // Picks may repeat, so one note can be edited several times.
    const auto& id = ids[random() % ids.size()];
    if (!notes::save_note(state, {id, "edited", words(random, 2048), std::nullopt, std::nullopt})) {
      std::abort();
    }
  });
  row.load = sample(kSamples, [&](int) {
    if (!notes::load_note(state, ids[random() % ids.size()])) std::abort();
  });
  const auto start = Clock::now();
  if (!notes::list_notes(state, std::nullopt)) std::abort();
  row.list_ms = ms_since(start);
  // The floor: the same three writes with blobs already sealed, no document work. It runs
  // last: its stand-in blobs are not real note states.
  const Bytes sealed_state(2200, 0xab), sealed_delta(2150, 0xcd);  // sizes of a 2 KB note's blobs
  // Made once outside the timed work; each floor sample indexes this same text.
  const std::string body = words(random, 2048);
  row.floor = sample(kSamples, [&](int i) {
    const auto& id = ids[random() % ids.size()];
    state.with_session([&](vault::VaultSession* s) {
      // One transaction holds all three writes, so a sample pays for a single commit. The first
      // failing write returns its error, and the run aborts below.
      auto done = s->db.transaction([&]() -> store::DbResult<void> {
        if (auto r = store::upsert_note_snapshot(s->db, id, "edited", std::nullopt, "",
                                                 sealed_state, 100000 + i, 1);
            !r) {
          return r;
        }
        if (auto r = store::append_update(s->db, id, s->device_id, 100000 + i, sealed_delta, 1); !r) {
          return r;
        }
        return store::reindex_fts(s->db, id, "edited", body);
      });
      if (!done) std::abort();
    });
  });
  return row;
}

// Measures rebuilding a note's text from a long history of one-character edits.
void history_replay() {
  test::TempDir dir;
  auto owned_state = test::open_state(dir / "vault.sqlite");
  vault::AppState& state = *owned_state;
  std::mt19937 random(11);
  std::string body = words(random, 5120);
  const std::string id = *notes::save_note(state, {std::nullopt, "long", body, std::nullopt, std::nullopt});
  // Starts at 1 because the creating save counts: 1 + 999 makes the 1,000 saves that revision 1000
  // refers to.
  for (int i = 1; i < 1000; ++i) {
    body[random() % body.size()] = static_cast<char>('a' + random() % 26);
    if (!notes::save_note(state, {id, "long", body, std::nullopt, std::nullopt})) std::abort();
  }
  const auto start = Clock::now();
  auto text = notes::load_note_at_rev(state, id, 1000);
  const double replay = ms_since(start);
  // The last revision must equal the last saved body. The time was taken above, so this comparison
  // is not in it.
  if (!text || *text != body) std::abort();
  const auto load_start = Clock::now();
  (void)notes::load_note(state, id);
  fmt::print("load_note_at_rev after 1,000 saves of a 5 KB note: {:.1f} ms (load_note of it: {:.2f} ms)\n",
             replay, ms_since(load_start));
}

}  // namespace

int main() {
  std::vector<Row> rows;
  // Sizes must stay in ascending order: the growth ratio below divides the last row by the first.
  for (std::size_t n : {1000u, 10000u, 100000u}) rows.push_back(measure(n));
  fmt::print("notes of 2 KB    save p50   save p95  floor p50  save/floor  load p50  list_notes\n");
  for (const auto& r : rows) {
    fmt::print("{:>9}   {:8.3f}   {:8.3f}   {:8.3f}   {:8.2f}x  {:8.3f}  {:9.1f} ms\n", r.notes,
               r.save.p50, r.save.p95, r.floor.p50, r.save.p50 / r.floor.p50, r.load.p50, r.list_ms);
  }
  fmt::print("save_note p50 at 100,000 notes / at 1,000 notes: {:.2f}x (goal <= 1.2x)\n",
             rows.back().save.p50 / rows.front().save.p50);
  history_replay();
  return 0;
}
