/*
 * Checks that asking for the daily note either yields the single note of the clock's day or fails
 * and leaves the tables as they were. The first test plants one fault at a time with raw SQL,
 * makes the call, compares row counts from before and after, and undoes the fault so that the next
 * case starts from empty tables. The second test puts the clock on the edge of a day and steps
 * over it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "notes/history.hpp"
#include "notes/notes.hpp"
#include "store/sql.hpp"
#include "support/vault_fixture.hpp"

namespace quorvel::notes {
namespace {

// A lookup that fails must never be taken for "no Daily folder" or "no note for today yet": that
// would add a second Daily folder or a second note of the day beside the one already there.
class DailyNoteLookupFailures : public test::VaultFixture {
 protected:
  // Counts with a query of its own, which also works on the damaged rows because count(*) does not
  // read their ids. The result nests two layers, an error outside and a missing row inside; either
  // one records a failure and returns -1, a value no real count can have.
  static std::int64_t count(std::string_view sql, const std::string& param) {
    auto value = state_->with_session([&](vault::VaultSession* s) {
      return sql_of(s->db).query_one(sql, [](store::Row& row) { return row.integer(0); }, param);
    });
    EXPECT_TRUE(value && *value) << (value ? "no row" : value.error().message());
    return value && *value ? **value : -1;
  }
  static std::int64_t daily_folders() {
    return count("SELECT count(*) FROM folders WHERE name = ?1", "Daily");
  }
  static std::int64_t notes_titled(const std::string& title) {
    return count("SELECT count(*) FROM notes WHERE title = ?1", title);
  }
};

TEST_F(DailyNoteLookupFailures, AreReportedAndCreateNothing) {
  using Step = std::function<void(const std::string& title)>;
  // Each case plants its fault with make and removes it with undo. folders_readable tells whether
  // the folders table can be counted while the fault is in place.
  const struct {
    const char* fault;
    Step make;
    Step undo;
    bool folders_readable;
    const char* error;
  } cases[] = {
      {"the Daily folder's row cannot be read",
       [](auto&) {
         // SQLite stores a blob unchanged in a text column. The row is still found by its name,
         // and the failure comes only when its id is read as text.
         sql("INSERT INTO folders(id, name, created_at, updated_at) VALUES(x'01', 'Daily', 1, 1)");
       },
       [](auto&) { sql("DELETE FROM folders"); }, true,
       "sqlite: column 0 holds BLOB, expected TEXT"},
      {"today's note row cannot be read",
       [](const std::string& title) {
         // This folder is sound, so the lookup gets past it and fails on the note instead.
         sql("INSERT INTO folders(id, name, created_at, updated_at) VALUES('d', 'Daily', 1, 1)");
         sql("INSERT INTO notes(id, title, folder_id, doc_snapshot, created_at, updated_at) "
             "VALUES(x'02', ?1, 'd', x'00', 1, 1)",
             title);
       },
       [](auto&) {
         // Both tables are emptied, because a leftover Daily folder would be picked up by the
         // later calls.
         sql("DELETE FROM notes");
         sql("DELETE FROM folders");
       },
       true, "sqlite: column 0 holds BLOB, expected TEXT"},
      {"the folders table is gone",
       [](auto&) { sql("ALTER TABLE folders RENAME TO folders_away"); },
       [](auto&) { sql("ALTER TABLE folders_away RENAME TO folders"); }, false,
       "sqlite: no such table: folders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // The title comes from the vault's own clock, so the planted note is the one the call looks
    // for.
    const std::string title = daily_note_title(env_->now_ms());
    c.make(title);
    // With the table renamed away this count would itself fail, so it is skipped and 0 stands in
    // unused.
    const std::int64_t folders_before = c.folders_readable ? daily_folders() : 0;
    const std::int64_t notes_before = notes_titled(title);

    auto daily = get_or_create_daily_note(*state_);
    ASSERT_FALSE(daily) << "a failed lookup passed for a missing row";
    EXPECT_EQ(daily.error().code, CmdCode::Db);
    EXPECT_EQ(daily.error().message(), c.error);
    // In the note case the planted row makes both counts 1, and a second note would show as 2. In
    // the other cases both are 0.
    EXPECT_EQ(notes_titled(title), notes_before);
    if (c.folders_readable) {
      EXPECT_EQ(daily_folders(), folders_before);
    }
    c.undo(title);
  }

  // With the faults gone the day's note is made once, in one Daily folder.
  auto made = get_or_create_daily_note(*state_);
  // The tables are empty again by now, so this call creates the folder and the note, and the next
  // one has to find them.
  ASSERT_TRUE(made) << made.error().message();
  auto again = get_or_create_daily_note(*state_);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->id, made->id);
  EXPECT_EQ(daily_folders(), 1);
}

// The day is the vault clock's (in UTC): the last millisecond of a day and the first of the next
// get a note each, dated by that clock.
class DailyNoteClock : public test::VaultFixture {};

TEST_F(DailyNoteClock, EachDayOfTheClockHasItsOwnNote) {
  const std::int64_t last_of_march_first = 1'772'409'599'999;  // 2026-03-01T23:59:59.999Z
  env_->set_clock(last_of_march_first);
  auto first = get_or_create_daily_note(*state_);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->title, "2026-03-01");
  // One millisecond more gives 1,772,409,600,000, exactly 20,514 days of 86,400,000 ms since the
  // epoch, which is midnight UTC.
  env_->advance(1);
  auto second = get_or_create_daily_note(*state_);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->title, "2026-03-02");
  EXPECT_NE(second->id, first->id);
  // A new day adds a note but reuses the Daily folder.
  EXPECT_EQ(second->folder_id, first->folder_id);

  auto listed = list_notes(*state_, first->folder_id);
  ASSERT_TRUE(listed) << listed.error().message();
  std::vector<std::pair<std::string, std::int64_t>> dated;
  for (const auto& note : *listed) dated.emplace_back(note.title, note.updated_at);
  // Sorting by title takes the listing order out of the comparison, and ISO dates sort by day.
  std::sort(dated.begin(), dated.end());
  // The stamps equal the two clock settings to the millisecond, so they come from the vault clock
  // and not from system time.
  EXPECT_EQ(dated, (std::vector<std::pair<std::string, std::int64_t>>{{"2026-03-01", last_of_march_first},
                                                                     {"2026-03-02", last_of_march_first + 1}}));
}

}  // namespace
}  // namespace quorvel::notes
