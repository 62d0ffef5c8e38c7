// The note lists and the tag count read covering indexes; they must give exactly what a scan of
// the table gives, row for row.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

#include "store/db_fixture.hpp"
#include "store/like.hpp"
#include "store/notes.hpp"
#include "store/sql.hpp"
#include "store/tags.hpp"

namespace quorvel::store {
namespace {

using ListRow = std::tuple<std::string, std::string, std::optional<std::string>, std::string, std::int64_t, bool>;

// Each test fills the vault, asks a list function and compares its answer with one worked out from
// a query marked NOT INDEXED, which keeps SQLite from using an index on the table.
class DbListIndexes : public test::VaultDbTest {
 protected:
  // A vault of every kind of row the lists tell apart: root and folder notes, pinned, trashed,
  // tags with blanks, case variants and wildcard characters.
  static void add_mixed_notes() {
    // The folders come first because a note's folder_id is a foreign key and must name an existing
    // folder.
    add_folder("f1", "One");
    add_folder("f2", "Two");
    // A fixed seed and plain remainders give the same rows on every platform, as the standard
    // fixes the output of mt19937 but not that of the distributions. Adding or reordering a call
    // to random() changes the rows that follow.
    std::mt19937 random(42);
    const char* tag_lists[] = {"", "a", "a,b", " a , B ", "A", "x_y", "x%y,a", ",,", "b,a,a"};
    for (int i = 0; i < 300; ++i) {
      // Splits the notes evenly, 100 each for the root, f1 and f2.
      const std::optional<std::string> folder =
          i % 3 == 0 ? std::nullopt : std::optional<std::string>(i % 3 == 1 ? "f1" : "f2");
      // The random front of the id keeps id order apart from insertion order, and the index at its
      // end keeps ids unique. Update times never tie: note 0 gets 5000 to 5004, note 1 gets 4993
      // to 4997, and so on down. Deletion times are distinct as well, so each sort has one right
      // order and lists can be compared row for row.
      add_note({.id = "n" + std::to_string(random() % 100000) + "-" + std::to_string(i),
                .title = "title " + std::to_string(random() % 50),
                .folder_id = folder,
                .tags = tag_lists[random() % std::size(tag_lists)],
                .updated_at = 5000 - i * 7 + static_cast<std::int64_t>(random() % 5),
                .pinned = random() % 9 == 0,
                .deleted_at = random() % 7 == 0 ? std::optional<std::int64_t>(10000 + i) : std::nullopt});
    }
  }

  // The condition is pasted into the SQL as it stands; a value belongs in the parameter, which is
  // bound to ?1.
  static std::vector<ListRow> plain_scan(std::string_view where, std::optional<std::string> parameter = {}) {
    const std::string sql = "SELECT id, title, folder_id, tags, updated_at, pinned FROM notes NOT INDEXED WHERE " +
                            std::string(where) + " ORDER BY pinned DESC, updated_at DESC";
    auto read = [](Row& row) {
      return ListRow{row.text(0), row.text(1), row.optional_text(2), row.text(3), row.integer(4), row.boolean(5)};
    };
    // Without a parameter nothing is bound, since the condition then has no ?1.
    auto rows = parameter ? sql_of(db()).query_all(sql, read, *parameter) : sql_of(db()).query_all(sql, read);
    EXPECT_TRUE(rows) << rows.error().message();
    return rows ? *rows : std::vector<ListRow>{};
  }

  static std::vector<ListRow> tuples(const std::vector<NoteListRow>& rows) {
    std::vector<ListRow> out;
    for (const auto& r : rows) out.emplace_back(r.id, r.title, r.folder_id, r.tags, r.updated_at, r.pinned);
    return out;
  }

  // An error fails the test and counts as an empty list, so the comparison that follows can still
  // run.
  static std::vector<ListRow> tuples(const DbResult<std::vector<NoteListRow>>& rows) {
    EXPECT_TRUE(rows) << rows.error().message();
    return rows ? tuples(*rows) : std::vector<ListRow>{};
  }
};

TEST_F(DbListIndexes, ListsEqualAScanOfTheTable) {
  add_mixed_notes();
  const auto all = plain_scan("deleted_at IS NULL");
  // Guards against a comparison of two nearly empty lists, which would prove little. About six in
  // seven of the 300 notes are live.
  ASSERT_GT(all.size(), 200u);
  EXPECT_EQ(tuples(list_notes(db(), std::nullopt)), all);
  // An empty string is a folder id that no note has; it must not be taken for the root or for the
  // whole list.
  for (const char* folder : {"f1", "f2", "", "missing"}) {
    EXPECT_EQ(tuples(list_notes(db(), std::string(folder))), plain_scan("folder_id = ?1 AND deleted_at IS NULL", folder))
        << folder;
  }
  for (const char* tag : {"a", "b", "x_y", "x%y", ""}) {
    // The commas make the match cover whole entries: for "x_y" the pattern is "%,x\_y,%", which
    // leaves "x%y" out. The empty tag gives "%,,%" and so finds the untagged notes.
    const std::string pattern = "%," + escape_like(tag) + ",%";
    EXPECT_EQ(tuples(list_notes_by_tag(db(), tag)),
              plain_scan("(',' || tags || ',') LIKE ?1 ESCAPE '\\' AND deleted_at IS NULL", pattern))
        << tag;
  }

  auto trashed = list_trashed_notes(db());
  ASSERT_TRUE(trashed) << trashed.error().message();
  auto scanned = sql_of(db()).query_all(
      "SELECT id, deleted_at FROM notes NOT INDEXED WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC",
      [](Row& row) { return std::pair{row.text(0), row.integer(1)}; });
  ASSERT_TRUE(scanned);
  std::vector<std::pair<std::string, std::int64_t>> listed;
  for (const auto& row : *trashed) listed.emplace_back(row.id, row.deleted_at);
  EXPECT_EQ(listed, *scanned);
}

// Callers size their list by the count handed first: it must be the number of rows that follow,
// for the whole list and for each folder, and the rows those of the gathered list.
TEST_F(DbListIndexes, ReadingRowByRowGivesTheListAfterItsCount) {
  add_mixed_notes();
  for (const std::optional<std::string>& folder :
       {std::optional<std::string>(), std::optional<std::string>("f1"), std::optional<std::string>("f2"),
        std::optional<std::string>("missing")}) {
    // Keeps each count received, so that a missing or a second call shows up as a wrong size.
    std::vector<std::size_t> counts;
    std::vector<NoteListRow> rows;
    auto read = read_listed_notes(
        db(), folder, [&](std::size_t count) { counts.push_back(count); },
        [&](NoteListRow& row) {
          EXPECT_EQ(counts.size(), 1u) << "a row came before the count";
          // The row is handed over as a mutable reference, so the callback may move its contents
          // out.
          rows.push_back(std::move(row));
        });
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0], rows.size()) << folder.value_or("(all)");
    EXPECT_EQ(tuples(rows), tuples(list_notes(db(), folder))) << folder.value_or("(all)");
  }
}

// A row whose columns cannot be read ends the list with its error instead of leaving it out.
TEST_F(DbListIndexes, AnUnreadableRowFailsTheList) {
  // The readable note is the newer of the two, so it would be listed before the bad one; even so
  // the caller gets the error and no partial list.
  add_note({.id = "good", .title = "Good", .updated_at = 10});
  ASSERT_TRUE(sql_of(db()).execute("INSERT INTO notes(id, title, doc_snapshot, created_at, updated_at) VALUES "
                                    "('bad', x'01', x'00', 1, 5)"));
  auto listed = list_notes(db(), std::nullopt);
  ASSERT_FALSE(listed);
  // Columns are numbered from 0, so column 1 is the title, which was stored as a BLOB.
  EXPECT_EQ(listed.error().message(), "sqlite: column 1 holds BLOB, expected TEXT");
}

TEST_F(DbListIndexes, TagCountSeesEveryRowTrashedOnesIncluded) {
  add_mixed_notes();
  auto texts = sql_of(db()).query_all("SELECT tags FROM notes NOT INDEXED", [](Row& row) { return row.text(0); });
  ASSERT_TRUE(texts);
  std::map<std::string, std::int64_t> expected;
  for (const std::string& text : *texts) {
    std::size_t start = 0;
    // The bound includes the end of the text so that the last entry is read. For "a,b" the starts
    // are 0 and 2, then 4 ends the loop; an empty text gives one empty entry.
    while (start <= text.size()) {
      const std::size_t comma = std::min(text.find(',', start), text.size());
      std::string tag = text.substr(start, comma - start);
      // For an entry of blanks alone the search finds nothing and the erase clears it whole; the
      // next line then works on an empty string.
      tag.erase(0, tag.find_first_not_of(' '));
      tag.erase(tag.find_last_not_of(' ') + 1);
      // Each occurrence counts, so "b,a,a" adds two to "a". Case variants stay apart: "a" and "A"
      // are two tags.
      if (!tag.empty()) ++expected[tag];
      start = comma + 1;
    }
  }
  auto counted = list_tags(db());
  ASSERT_TRUE(counted) << counted.error().message();
  std::map<std::string, std::int64_t> got;
  for (const auto& row : *counted) got[row.tag] = row.count;
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace quorvel::store
