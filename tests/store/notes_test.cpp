/*
 * Checks the queries and changes on the notes table: lists, lookups by tag and title, the rows for
 * the graph, snapshots, web metadata, and pinning, trashing, moving and deleting. The tests set up
 * rows through the fixture or plain SQL, call one function and compare ids, fields or error
 * messages. Lookups of a single value have three outcomes that must stay distinct: a value,
 * nothing stored, and a stored value that cannot be read.
 */
#include "store/notes.hpp"

#include <gtest/gtest.h>

#include "store/db_fixture.hpp"
#include "store/fts.hpp"
#include "store/sql.hpp"
#include "store/updates.hpp"

namespace quorvel::store {
namespace {

using Strings = std::vector<std::string>;

class DbNotes : public test::VaultDbTest {};

TEST_F(DbNotes, ListsPutPinnedFirstThenNewestAndLeaveTrashAside) {
  add_folder("f1", "Folder");
  // The oldest of the live notes, so it can come first only because it is pinned.
  add_note({.id = "pinned-old", .title = "P", .tags = "x,y", .updated_at = 100, .pinned = true});
  add_note({.id = "new", .title = "N", .updated_at = 300});
  add_note({.id = "in-folder", .title = "F", .folder_id = "f1", .updated_at = 200});
  // The newest update time of all; if the list let trash through, this note would stand ahead of
  // the other unpinned ones.
  add_note({.id = "trashed", .title = "T", .updated_at = 400, .deleted_at = 50});
  add_note({.id = "trashed-later", .title = "T2", .folder_id = "f1", .deleted_at = 60});

  // No folder means the whole vault, notes in folders included, not just those at the root.
  auto all = list_notes(db(), std::nullopt);
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(ids_of(*all), (Strings{"pinned-old", "new", "in-folder"}));
  EXPECT_EQ((*all)[0].title, "P");
  EXPECT_EQ((*all)[0].tags, "x,y");
  EXPECT_EQ((*all)[0].updated_at, 100);
  EXPECT_TRUE((*all)[0].pinned);
  EXPECT_FALSE((*all)[1].pinned);
  EXPECT_EQ((*all)[1].folder_id, std::nullopt);
  EXPECT_EQ((*all)[2].folder_id, "f1");

  auto in_folder = list_notes(db(), "f1");
  ASSERT_TRUE(in_folder);
  EXPECT_EQ(ids_of(*in_folder), (Strings{"in-folder"}));

  auto trashed = list_trashed_notes(db());
  ASSERT_TRUE(trashed);
  // The trash is sorted by deletion time, newest first: 60 comes before 50.
  EXPECT_EQ(ids_of(*trashed), (Strings{"trashed-later", "trashed"}));
  EXPECT_EQ((*trashed)[0].deleted_at, 60);
  EXPECT_EQ((*trashed)[1].updated_at, 400);
}

// A tag matches a run of whole entries between commas. "x,ab,y" holds the entry "ab", while "abc"
// merely begins with it and stays out. The run may span entries, which is why "x,ab" finds the
// same note.
TEST_F(DbNotes, TagLookupMatchesWholeEntriesLiterally) {
  const struct {
    const char* id;
    const char* tags;
  } notes[] = {
      {"abc", "abc"},
      {"mid", "x,ab,y"},
      {"upper", "AB"},
      {"percent", "a%"},
      {"under", "a_c"},
      {"slash", "a\\"},
      {"accent", "\xc3\xa9t\xc3\xa9"},
      {"none", ""},
  };
  for (const auto& note : notes) add_note({.id = note.id, .title = note.id, .tags = note.tags});
  // Carries the tag "ab" but lies in the trash, so no case may return it.
  add_note({.id = "trashed", .title = "t", .tags = "ab", .deleted_at = 5});

  const struct {
    std::string tag;
    std::vector<std::string> found;
  } cases[] = {
      {"ab", {"mid", "upper"}},
      {"AB", {"mid", "upper"}},
      {"abc", {"abc"}},
      {"a%", {"percent"}},  // "%" is no wildcard: "abc" stays out
      {"%", {}},
      {"a_c", {"under"}},  // "_" is no wildcard: "abc" stays out
      {"_", {}},
      {"a\\", {"slash"}},
      {"\\", {}},
      {"\xc3\xa9t\xc3\xa9", {"accent"}},
      {"\xc3\x89T\xc3\x89", {}},  // only ASCII letters ignore case
      {"", {"none"}},             // an empty tag is the empty entry of an untagged note
      {"x,ab", {"mid"}},
  };
  for (const auto& c : cases) {
    auto found = list_notes_by_tag(db(), c.tag);
    ASSERT_TRUE(found) << found.error().message();
    auto ids = ids_of(*found);
    // The cases name the notes found without regard to their order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.found) << "tag " << c.tag;
  }
}

// Every row of notes takes part, trashed ones too, joined with its full-text rows. Rows follow the
// order in which the notes were added, b, a, c, and not their ids.
TEST_F(DbNotes, GraphSeesEveryNoteInInsertionOrderWithItsFullTextBody) {
  add_note({.id = "b", .title = "B", .tags = "t"});
  add_note({.id = "a", .title = "A", .folder_id = std::nullopt, .deleted_at = 9});
  add_note({.id = "c", .title = "C"});
  ASSERT_TRUE(reindex_fts(db(), "b", "B", "body of b"));
  ASSERT_TRUE(reindex_fts(db(), "c", "C", "body of c"));
  // Rewriting b's full-text row changes its body but must not move b within the result.
  ASSERT_TRUE(reindex_fts(db(), "b", "B", "new body of b"));
  // A damaged vault with two full-text rows for one note shows it twice, in row order.
  ASSERT_TRUE(sql_of(db()).execute("INSERT INTO notes_fts(note_id, title, body) VALUES('c', 'C', 'dup')"));

  auto rows = list_all_note_bodies_for_graph(db());
  ASSERT_TRUE(rows) << rows.error().message();
  EXPECT_EQ(ids_of(*rows), (Strings{"b", "a", "c", "c"}));
  EXPECT_EQ((*rows)[0].body, "new body of b");
  EXPECT_EQ((*rows)[0].tags, "t");
  // a was never indexed; it stays in the result with an empty body instead of dropping out.
  EXPECT_EQ((*rows)[1].body, "");
  EXPECT_EQ((*rows)[2].body, "body of c");
  EXPECT_EQ((*rows)[3].body, "dup");
}

// The result has two layers: the outer one fails when the row cannot be read, and the inner one is
// empty when there is no such note. A caller that merged them could take a damaged note for a new
// one.
TEST_F(DbNotes, SnapshotLoadTellsMissingFromUnreadable) {
  add_note({.id = "live", .title = "Live", .folder_id = std::nullopt, .tags = "a,b"});
  add_note({.id = "trashed", .title = "Gone", .deleted_at = 3});
  ASSERT_TRUE(
      sql_of(db()).execute("INSERT INTO notes(id, title, doc_snapshot, created_at, updated_at) VALUES "
                   "('text-state', 't', 'not a blob', 1, 1)"));

  auto live = load_note_snapshot(db(), "live");
  ASSERT_TRUE(live && *live);
  EXPECT_EQ((*live)->title, "Live");
  EXPECT_EQ((*live)->tags, "a,b");
  EXPECT_EQ((*live)->doc_snapshot, to_bytes("state of live"));
  EXPECT_EQ((*live)->rev, 1);

  // A note in the trash can still be loaded.
  auto trashed = load_note_snapshot(db(), "trashed");
  ASSERT_TRUE(trashed && *trashed);

  auto missing = load_note_snapshot(db(), "missing");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  auto unreadable = load_note_snapshot(db(), "text-state");
  ASSERT_FALSE(unreadable);
  // The state was inserted as text. It is refused, not converted to bytes.
  EXPECT_EQ(unreadable.error().message(), "sqlite: column 3 holds TEXT, expected BLOB");
}

// An upsert over an existing note rewrites title, folder, tags, state, revision and update time.
// Creation time, pin, trash mark and web metadata belong to other calls and must survive, which a
// delete followed by an insert would not manage.
TEST_F(DbNotes, UpsertReplacesContentAndKeepsBookkeeping) {
  add_folder("f1", "Folder");
  ASSERT_TRUE(upsert_note_snapshot(db(), "n", "Old", std::nullopt, "a", to_bytes("s1"), 5, 100));
  // Gives the bookkeeping columns values other than their defaults, so that a reset by the second
  // upsert would show.
  ASSERT_TRUE(sql_of(db()).execute("UPDATE notes SET pinned = 1, deleted_at = 7 WHERE id = 'n'"));
  ASSERT_TRUE(set_note_web_meta(db(), "n", "{\"w\":1}", 11, 12));

  // A lower revision is stored as given: the caller owns the numbering.
  ASSERT_TRUE(upsert_note_snapshot(db(), "n", "New", "f1", "b,c", to_bytes("s2"), 2, 200));

  // Reads the columns directly, since no single store function used here returns all of them. The
  // creation time stays 100 from the first upsert, while the update time becomes 200 from the
  // second.
  auto row = sql_of(db()).query_one(
      "SELECT title, folder_id, tags, doc_snapshot, rev, created_at, updated_at, pinned, "
      "deleted_at, web_meta, original_created_at, original_updated_at FROM notes WHERE id = 'n'",
      [](Row& r) {
        return std::tuple(r.text(0), r.text(1), r.text(2), r.blob(3), r.integer(4), r.integer(5),
                          r.integer(6), r.integer(7), r.integer(8), r.text(9), r.integer(10),
                          r.integer(11));
      });
  // The message is read only when the query failed; a result that holds a value has no error to
  // ask for.
  ASSERT_TRUE(row && *row) << (row ? "" : row.error().message());
  EXPECT_EQ(**row, std::tuple(std::string("New"), std::string("f1"), std::string("b,c"),
                              to_bytes("s2"), std::int64_t{2}, std::int64_t{100}, std::int64_t{200},
                              std::int64_t{1}, std::int64_t{7}, std::string("{\"w\":1}"),
                              std::int64_t{11}, std::int64_t{12}));

  ASSERT_TRUE(upsert_note_snapshot(db(), "n2", "", std::nullopt, "", Bytes{}, 1, 300));
  // A new note gets the given time as both creation and update time, and starts unpinned, out of
  // the trash and without web metadata.
  auto fresh = sql_of(db()).query_one(
      "SELECT created_at, updated_at, pinned, deleted_at IS NULL, web_meta IS NULL FROM notes "
      "WHERE id = 'n2'",
      [](Row& r) {
        return std::tuple(r.integer(0), r.integer(1), r.integer(2), r.integer(3), r.integer(4));
      });
  ASSERT_TRUE(fresh && *fresh);
  EXPECT_EQ(**fresh, std::tuple(std::int64_t{300}, std::int64_t{300}, std::int64_t{0},
                                std::int64_t{1}, std::int64_t{1}));
  auto empty_state = load_note_snapshot(db(), "n2");
  // The state column is read strictly as a BLOB, so zero bytes must be stored as an empty BLOB and
  // not as another type.
  ASSERT_TRUE(empty_state && *empty_state) << "an empty state must stay a BLOB";

  // Fails as a whole: an unknown folder is an error, and the note is not quietly put at the root.
  auto no_folder = upsert_note_snapshot(db(), "n3", "", "no-such-folder", "", Bytes{1}, 1, 1);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().message(), "sqlite: FOREIGN KEY constraint failed");
}

// No folder here means the root alone, unlike in list_notes: "Plan" without a folder finds "root"
// and not "nested". Case and trailing blanks count, and a trashed note is still found.
TEST_F(DbNotes, TitleLookupIsExactPerFolderAndTellsMissingFromUnreadable) {
  add_folder("f1", "Folder");
  add_note({.id = "root", .title = "Plan"});
  add_note({.id = "nested", .title = "Plan", .folder_id = "f1"});
  add_note({.id = "trashed", .title = "Old", .deleted_at = 1});
  // SQLite keeps a BLOB in a text column as it is, which gives a note whose title matches but
  // whose id cannot be read.
  ASSERT_TRUE(
      sql_of(db()).execute("INSERT INTO notes(id, title, doc_snapshot, created_at, updated_at) VALUES "
                   "(x'01', 'Blob id', x'00', 1, 1)"));

  const struct {
    std::string title;
    std::optional<std::string> folder;
    std::string outcome;
  } cases[] = {
      {"Plan", std::nullopt, "root"},
      {"Plan", "f1", "nested"},
      {"plan", std::nullopt, "(absent)"},
      {"Plan ", std::nullopt, "(absent)"},
      {"Old", std::nullopt, "trashed"},
      {"Plan", "other", "(absent)"},
      {"Blob id", std::nullopt, "sqlite: column 0 holds BLOB, expected TEXT"},
  };
  for (const auto& c : cases) {
    // The helper turns each result into one string: the value, "(absent)" or the error message.
    EXPECT_EQ(outcome(find_note_id_by_title(db(), c.title, c.folder)), c.outcome)
        << c.title << " in " << c.folder.value_or("(root)");
  }
}

TEST_F(DbNotes, ResolvesTitlesNewestFirstIncludingTrash) {
  add_note({.id = "a1", .title = "A", .updated_at = 10});
  add_note({.id = "a2", .title = "A", .updated_at = 30, .deleted_at = 31});
  add_note({.id = "b", .title = "B", .updated_at = 20});
  add_note({.id = "c", .title = "C", .updated_at = 40});

  // An empty list of titles is a plain success with no rows.
  auto none = resolve_notes_by_title(db(), {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  const Strings titles = {"A", "B", "missing"};
  auto found = resolve_notes_by_title(db(), titles);
  ASSERT_TRUE(found) << found.error().message();
  // One order runs across all titles, by update time: a2 at 30, b at 20, a1 at 10. Both notes
  // titled "A" are returned, c was not asked for, and the unknown title adds nothing.
  EXPECT_EQ(ids_of(*found), (Strings{"a2", "b", "a1"}));
  EXPECT_EQ((*found)[1].title, "B");

  // One title more than the 32766 variables that SQLite accepts in a statement by default. The
  // call reports this as an error and does not cut the list short.
  const Strings too_many(32767, "A");
  auto refused = resolve_notes_by_title(db(), too_many);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "sqlite: too many SQL variables");
  const Strings at_limit(32766, "C");
  auto accepted = resolve_notes_by_title(db(), at_limit);
  ASSERT_TRUE(accepted) << accepted.error().message();
  // The same title given many times still returns its note once.
  EXPECT_EQ(ids_of(*accepted), (Strings{"c"}));
}

TEST_F(DbNotes, WebMetaTellsNoneFromUnreadable) {
  add_note({.id = "n", .title = "N"});
  EXPECT_EQ(outcome(get_note_web_meta(db(), "n")), "(absent)");
  EXPECT_EQ(outcome(get_note_web_meta(db(), "missing")), "(absent)");

  ASSERT_TRUE(set_note_web_meta(db(), "n", "{}", 1, 2));
  EXPECT_EQ(outcome(get_note_web_meta(db(), "n")), "{}");
  // Setting metadata on an unknown note succeeds without effect. The count after it shows that no
  // row was created.
  EXPECT_TRUE(set_note_web_meta(db(), "missing", "{}", 1, 2));
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 1);

  // Holds the same two characters as before but stored as a BLOB, so only the storage type makes
  // the read fail.
  ASSERT_TRUE(sql_of(db()).execute("UPDATE notes SET web_meta = x'7b7d' WHERE id = 'n'"));
  EXPECT_EQ(outcome(get_note_web_meta(db(), "n")), "sqlite: column 0 holds BLOB, expected TEXT");
}

TEST_F(DbNotes, PinTrashRestoreAndPurgeChangeOnlyTheirNote) {
  add_note({.id = "n", .title = "N"});
  add_note({.id = "other", .title = "O"});
  // Gives the pin and the deletion time, or nullopt when the note has no row. A failed query also
  // gives nullopt, but marks the test as failed first.
  const auto state_of = [](std::string_view id) {
    auto row = sql_of(db()).query_one(
        "SELECT pinned, deleted_at FROM notes WHERE id = ?1",
        [](Row& r) { return std::pair{r.boolean(0), r.optional_integer(1)}; }, id);
    EXPECT_TRUE(row);
    return row ? *row : std::nullopt;
  };
  using State = std::optional<std::pair<bool, std::optional<std::int64_t>>>;

  EXPECT_EQ(set_note_pinned(db(), "n", true), true);
  // The returned flag tells whether a note was changed, so an unknown id gives false and not an
  // error.
  EXPECT_EQ(set_note_pinned(db(), "missing", true), false);
  EXPECT_EQ(state_of("n"), (State{{true, std::nullopt}}));

  ASSERT_TRUE(trash_note(db(), "n", 50));
  ASSERT_TRUE(trash_note(db(), "n", 60));  // a second trash keeps the first time
  // Trashing leaves the pin alone, and so does the restore below.
  EXPECT_EQ(state_of("n"), (State{{true, 50}}));
  EXPECT_EQ(untrash_note(db(), "n"), true);
  EXPECT_EQ(untrash_note(db(), "n"), false);  // live already
  EXPECT_EQ(untrash_note(db(), "missing"), false);
  EXPECT_EQ(state_of("n"), (State{{true, std::nullopt}}));

  add_folder("f", "F");
  // The note must be out of the trash by now, or the folder list below would not show it. The move
  // also sets the update time to the given 900.
  ASSERT_TRUE(move_note_to_folder(db(), "n", "f", 900));
  auto listed = list_notes(db(), "f");
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids_of(*listed), (Strings{"n"}));
  EXPECT_EQ((*listed)[0].updated_at, 900);
  EXPECT_FALSE(move_note_to_folder(db(), "n", "no-such-folder", 901));

  // Gives the note a dependent row, so the check after the deletion shows that its updates go with
  // it.
  ASSERT_TRUE(append_update(db(), "n", "device", 1, Bytes{1}, 1));
  ASSERT_TRUE(delete_note_row(db(), "n"));
  EXPECT_EQ(state_of("n"), std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM note_updates"), 0);
  // The other note was never touched, so each change above kept to its own id.
  EXPECT_EQ(state_of("other"), (State{{false, std::nullopt}}));
}

}  // namespace
}  // namespace quorvel::store
