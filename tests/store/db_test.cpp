/*
 * Exercises creating, keying and reopening vault files, and the statement and transaction layer on
 * top, each test in its own temporary directory. open_ok serves the opens that must succeed; inner
 * braces close a connection where the file is next reopened, read as raw bytes or removed. count
 * and columns_of read the outcome back through the same statement interface. Several refusals are
 * compared by their exact message, so changing that wording breaks tests here.
 */
#include "store/db.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "store/schema.hpp"
#include "store/sql.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::store {
namespace {

using test::TempDir;

Db open_ok(const std::filesystem::path& path, std::string_view passphrase) {
  auto db = Db::open(path, passphrase);
  if (!db) ADD_FAILURE() << db.error().message();
  return std::move(*db);
}

// Binary mode keeps the bytes untranslated, so two reads can be compared to show that a file was
// left alone. A file that cannot be opened reads as an empty string.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> columns_of(Db& db, std::string_view table) {
  auto rows = sql_of(db).query_all(
      "SELECT name FROM pragma_table_info(?1) ORDER BY cid", [](Row& row) { return row.text(0); },
      table);
  EXPECT_TRUE(rows);
  return *rows;
}

std::int64_t count(Db& db, std::string_view sql) {
  auto value = sql_of(db).query_one(sql, [](Row& row) { return row.integer(0); });
  EXPECT_TRUE(value && *value);
  return **value;
}

TEST(DbOpen, CreatesTheFullSchemaAndReopens) {
  TempDir dir;
  // Nothing in the test creates vaults/abc, so opening has to make the missing folders.
  const auto path = dir / "vaults/abc/vault.sqlite";
  {
    Db db = open_ok(path, "passphrase");
    EXPECT_EQ(columns_of(db, "notes"),
              (std::vector<std::string>{"id", "title", "folder_id", "tags", "doc_snapshot", "rev",
                                        "created_at", "updated_at", "web_meta",
                                        "original_created_at", "original_updated_at", "pinned",
                                        "deleted_at"}));
    EXPECT_EQ(columns_of(db, "folders"),
              (std::vector<std::string>{"id", "name", "parent_id", "created_at", "updated_at",
                                        "sort_order"}));
    EXPECT_EQ(columns_of(db, "note_updates"),
              (std::vector<std::string>{"id", "note_id", "device_id", "rev", "update_ct",
                                        "signature", "created_at"}));
    // Eight tables and five indexes are named, hence 13; sqlite_master holds one row per object,
    // so a missing one lowers the count.
    EXPECT_EQ(count(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('meta', 'folders', "
                        "'notes', 'note_updates', 'sync_outbox', 'proofs', 'attachments', "
                        "'notes_fts', 'idx_folders_parent', 'idx_notes_updated', "
                        "'idx_notes_folder', 'idx_updates_note', 'idx_attachments_note')"),
              13);
    EXPECT_EQ(count(db, "SELECT count(*) FROM sync_outbox"), 0);
    auto mode = sql_of(db).query_one("PRAGMA journal_mode", [](Row& row) { return row.text(0); });
    EXPECT_EQ(**mode, "wal");
  }
  // The first connection closed at the brace, so this open meets a finished schema and must accept
  // it; notes still has its 13 columns.
  Db again = open_ok(path, "passphrase");
  EXPECT_EQ(columns_of(again, "notes").size(), 13u);
}

// Opening starts the write-ahead log with a write of its own, so that the session's first save
// does not wait for the log's header to reach the disk; what the file holds stays as it was.
TEST(DbOpen, StartsTheWriteAheadLogWithoutChangingWhatIsStored) {
  TempDir dir;
  const auto path = dir / "vault.sqlite";
  {
    Db db = open_ok(path, "passphrase");
    ASSERT_TRUE(sql_of(db).execute("PRAGMA user_version = 41"));
    ASSERT_TRUE(sql_of(db).execute("INSERT INTO meta(k, v) VALUES('k', x'00ff')"));
  }
  Db first = open_ok(path, "passphrase");
  // Closing the last connection normally checkpoints and deletes the -wal file. A non-empty one
  // here therefore comes from the new open, before the test has written anything through it.
  EXPECT_GT(std::filesystem::file_size(dir / "vault.sqlite-wal"), 0u);
  // Opened while the first connection is still alive, so it sees whatever that open wrote to the
  // log; the version and the row must read as they were stored.
  Db second = open_ok(path, "passphrase");
  EXPECT_EQ(count(second, "PRAGMA user_version"), 41);
  EXPECT_EQ(count(second, "SELECT count(*) FROM meta WHERE k = 'k' AND v = x'00ff'"), 1);
}

TEST(DbOpen, IsAStandardSqlcipher4File) {
  TempDir dir;
  const auto path = dir / "vault.sqlite";
  { open_ok(path, "passphrase"); }
  // Another connection with nothing but the key and SQLCipher 4's defaults reads it.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA key = 'passphrase'", nullptr, nullptr, nullptr), SQLITE_OK);
  // Setting the key succeeds even when it is wrong, because SQLCipher tests it only when a page is
  // read. This SELECT is the step that proves the key and the settings fit.
  EXPECT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM notes", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  // A plain SQLite file begins with these 15 characters and a NUL; SQLCipher keeps its salt in
  // that place.
  EXPECT_NE(file_bytes(path).substr(0, 15), "SQLite format 3");
}

TEST(DbOpen, PassphrasesAreTakenExactly) {
  TempDir dir;
  struct Case {
    std::string_view created_with;
    std::string_view opened_with;
    bool opens;
  };
  // The quote in the first passphrase would end an SQL literal early if it were pasted in
  // unescaped. The added blank and the changed case must be refused, so a passphrase may be
  // neither trimmed nor case-folded.
  const Case cases[] = {
      {"it's mine", "it's mine", true},
      {"with NUL\0inside", "with NUL\0inside", true},
      {"trailing", "trailing ", false},
      {"Case", "case", false},
      {"right", "wrong", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto path = dir / ("v" + std::to_string(n++) + "/vault.sqlite");
    { open_ok(path, c.created_with); }
    // Read after the creating connection has closed, so the bytes are settled. Only refused opens
    // are held to it, since a successful one writes to start its log.
    const auto before = file_bytes(path);
    auto db = Db::open(path, c.opened_with);
    EXPECT_EQ(db.has_value(), c.opens) << c.opened_with;
    if (!c.opens) {
      EXPECT_EQ(db.error().message(), "wrong passphrase");
      EXPECT_EQ(file_bytes(path), before) << "a refused open changed the file";
    }
  }
}

TEST(DbOpen, BadFilesAndFoldersAreErrorsNotCrashes) {
  TempDir dir;
  const auto garbage = dir / "garbage.sqlite";
  // The temporary stream is closed at the end of this statement, so the bytes are on file before
  // they are read back.
  std::ofstream(garbage) << std::string(8192, 'x');
  const auto before = file_bytes(garbage);
  auto db = Db::open(garbage, "passphrase");
  ASSERT_FALSE(db);
  // Without a key that fits, random content and a vault under another passphrase look alike, so
  // both give the same message.
  EXPECT_EQ(db.error().message(), "wrong passphrase");
  EXPECT_EQ(file_bytes(garbage), before);

  std::ofstream(dir / "a-file") << "x";
  // A regular file stands where a folder is needed, so the failure is an io error and not one from
  // SQLite. Only the prefix is compared, leaving the rest of the text free to vary.
  auto under_file = Db::open(dir / "a-file/sub/vault.sqlite", "passphrase");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().message().rfind("io: ", 0), 0u) << under_file.error().message();

  // Here the path itself is a directory, and the refusal comes from SQLite.
  auto folder_as_file = Db::open(dir.path(), "passphrase");
  ASSERT_FALSE(folder_as_file);
  EXPECT_EQ(folder_as_file.error().message(), "sqlite: unable to open database file");
}

TEST(DbOpen, ARemovedFileOpensAsANewVault) {
  TempDir dir;
  const auto path = dir / "vault.sqlite";
  {
    Db db = open_ok(path, "first");
    ASSERT_TRUE(sql_of(db).execute("INSERT INTO meta (k, v) VALUES (?1, ?2)", "device_id", to_bytes("d")));
  }
  // The log and shared-memory files go together with the main file, so nothing of the old vault
  // can be picked up by the new one. Removing a name that does not exist is not an error.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::remove(path.string() + suffix);
  }
  // A different passphrase works because no old file is left to check it against, and the empty
  // meta table shows that the earlier row is gone.
  Db db = open_ok(path, "second");
  EXPECT_EQ(count(db, "SELECT count(*) FROM meta"), 0);
}

TEST(DbOpen, ForeignKeysAct) {
  TempDir dir;
  Db db = open_ok(dir / "vault.sqlite", "passphrase");
  const Bytes blob = {1, 2, 3};
  // Rows go in from parent to child, because the foreign keys are already enforced. f1 holds the
  // folder f2 and the note n1, while n2 gets one row in each dependent table.
  ASSERT_TRUE(sql_of(db).execute("INSERT INTO folders (id, name, parent_id, created_at, updated_at) "
                         "VALUES ('f1', 'Parent', NULL, 1, 1), ('f2', 'Child', 'f1', 1, 1)"));
  ASSERT_TRUE(sql_of(db).execute("INSERT INTO notes (id, title, folder_id, doc_snapshot, rev, created_at, "
                         "updated_at) VALUES ('n1', 'A', 'f1', ?1, 1, 1, 1), "
                         "('n2', 'B', NULL, ?1, 1, 1, 1)",
                         blob));
  ASSERT_TRUE(sql_of(db).execute("INSERT INTO note_updates (id, note_id, device_id, rev, update_ct, "
                         "created_at) VALUES ('u1', 'n2', 'd', 1, ?1, 1)",
                         blob));
  ASSERT_TRUE(sql_of(db).execute("INSERT INTO proofs (note_id, note_hash, pubkey, signature, signed_at) "
                         "VALUES ('n2', ?1, ?1, ?1, 1)",
                         blob));
  ASSERT_TRUE(sql_of(db).execute("INSERT INTO attachments (id, note_id, filename, mime, size, ciphertext, "
                         "created_at) VALUES ('a1', 'n2', 'x.png', 'image/png', 3, ?1, 1)",
                         blob));
  // Deleting a note takes its updates, proofs and attachments with it.
  ASSERT_TRUE(sql_of(db).execute("DELETE FROM notes WHERE id = 'n2'"));
  for (auto table : {"note_updates", "proofs", "attachments"}) {
    EXPECT_EQ(count(db, std::string("SELECT count(*) FROM ") + table), 0) << table;
  }
  // Deleting a folder only releases its contents: the note and the child folder survive with a
  // NULL parent.
  ASSERT_TRUE(sql_of(db).execute("DELETE FROM folders WHERE id = 'f1'"));
  EXPECT_EQ(count(db, "SELECT count(*) FROM notes WHERE id = 'n1' AND folder_id IS NULL"), 1);
  EXPECT_EQ(count(db, "SELECT count(*) FROM folders WHERE id = 'f2' AND parent_id IS NULL"), 1);
}

TEST(DbStatements, CheckParameterCountsAndStorageClasses) {
  TempDir dir;
  Db db = open_ok(dir / "vault.sqlite", "passphrase");
  // SQLite reads an unbound parameter as NULL. One value for two placeholders has to end in an
  // error and not in a row, and so do three values for two.
  auto too_few = sql_of(db).execute("INSERT INTO meta (k, v) VALUES (?1, ?2)", "k");
  ASSERT_FALSE(too_few);
  EXPECT_EQ(too_few.error().message().rfind("sqlite: ", 0), 0u);
  EXPECT_FALSE(sql_of(db).execute("INSERT INTO meta (k, v) VALUES (?1, ?2)", "k", Bytes{1}, 3));

  ASSERT_TRUE(sql_of(db).execute("INSERT INTO meta (k, v) VALUES ('text', 'not a blob'), ('empty', ?1)",
                         Bytes{}));
  auto as_blob = sql_of(db).query_one("SELECT v FROM meta WHERE k = 'text'", [](Row& r) { return r.blob(0); });
  ASSERT_FALSE(as_blob);
  EXPECT_EQ(as_blob.error().message(), "sqlite: column 0 holds TEXT, expected BLOB");
  // An empty vector may have a null data pointer, which sqlite3_bind_blob would store as NULL; the
  // value has to come back as a BLOB of zero bytes.
  auto empty = sql_of(db).query_one("SELECT v FROM meta WHERE k = 'empty'", [](Row& r) { return r.blob(0); });
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->empty());

  // real accepts the integer 1 and widens it to 1.0, whereas integer refuses 2.5 below. The
  // optional getters take a NULL that text refuses.
  auto mixed = sql_of(db).query_one("SELECT 1, 2.5, NULL, 'x'", [](Row& r) {
    return std::tuple{r.real(0), r.real(1), r.optional_integer(2), r.optional_text(3)};
  });
  ASSERT_TRUE(mixed && *mixed);
  EXPECT_EQ(**mixed, std::tuple(1.0, 2.5, std::optional<std::int64_t>{}, std::optional<std::string>{"x"}));
  EXPECT_FALSE(sql_of(db).query_one("SELECT 2.5", [](Row& r) { return r.integer(0); }));
  EXPECT_FALSE(sql_of(db).query_one("SELECT NULL", [](Row& r) { return r.text(0); }));
  // A query without a row succeeds with an empty optional, unlike a value of the wrong storage
  // class, which is an error.
  auto none = sql_of(db).query_one("SELECT v FROM meta WHERE k = 'missing'", [](Row& r) { return r.blob(0); });
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(DbStatements, TransactionsCommitOrRollBackWhole) {
  TempDir dir;
  Db db = open_ok(dir / "vault.sqlite", "passphrase");
  // The first insert succeeds inside the transaction and the second hits the duplicate key.
  // Returning that error rolls both back, so the count is 0 and not 1.
  auto failed = db.transaction([&]() -> DbResult<void> {
    if (auto r = sql_of(db).execute("INSERT INTO meta (k, v) VALUES ('a', x'01')"); !r) return r;
    return sql_of(db).execute("INSERT INTO meta (k, v) VALUES ('a', x'02')");  // duplicate key
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(count(db, "SELECT count(*) FROM meta"), 0);
  // The same key now goes in, which also shows that the failed transaction was ended and left the
  // connection usable.
  auto done = db.transaction([&]() -> DbResult<void> {
    return sql_of(db).execute("INSERT INTO meta (k, v) VALUES ('a', x'01')");
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(count(db, "SELECT count(*) FROM meta"), 1);
}

}  // namespace
}  // namespace quorvel::store
