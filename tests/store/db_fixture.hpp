/*
 * Gives store tests one shared vault connection and short helpers for adding rows and reading
 * simple results. SetUp empties the tables it lists before each test, while the file and the
 * connection live on. The helpers that add rows return void, so a fatal assertion inside one
 * leaves the helper but lets the calling test run on.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/db.hpp"
#include "store/notes.hpp"
#include "store/sql.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::store::test {

// One vault file per test program: opening costs two key derivations, so every test reuses the
// connection and starts from empty tables.
class VaultDbTest : public ::testing::Test {
 protected:
  static std::filesystem::path vault_path() { return dir().path() / "vault.sqlite"; }

  static Db& db() {
    // Opened on first use and kept for the whole program. A failed open aborts, since there would
    // be no connection to return.
    static Db shared = [] {
      auto opened = Db::open(vault_path(), "test passphrase");
      if (!opened) {
        ADD_FAILURE() << opened.error().message();
        std::abort();
      }
      return std::move(*opened);
    }();
    return shared;
  }

  void SetUp() override {
    auto cleared = sql_of(db()).execute_script(
        "DELETE FROM notes_fts; DELETE FROM note_updates; DELETE FROM proofs; "
        "DELETE FROM attachments; DELETE FROM notes; DELETE FROM folders; DELETE FROM meta;");
    ASSERT_TRUE(cleared) << cleared.error().message();
  }

  // Tests either name the fields they need, in this order, or fill the first ones by position, as
  // in {id, "t"}.
  struct NoteSpec {
    std::string id;
    std::string title;
    std::optional<std::string> folder_id = std::nullopt;
    std::string tags = "";
    std::int64_t updated_at = 1000;
    bool pinned = false;
    std::optional<std::int64_t> deleted_at = std::nullopt;
  };

  static void add_note(const NoteSpec& note) {
    const Bytes snapshot = to_bytes("state of " + note.id);
    auto upserted = upsert_note_snapshot(db(), note.id, note.title, note.folder_id, note.tags,
                                         snapshot, 1, note.updated_at);
    ASSERT_TRUE(upserted) << upserted.error().message();
    // The upsert takes neither pinned nor deleted_at, so a second statement sets them.
    auto marked = sql_of(db()).execute("UPDATE notes SET pinned = ?2, deleted_at = ?3 WHERE id = ?1",
                               note.id, note.pinned, note.deleted_at);
    ASSERT_TRUE(marked) << marked.error().message();
  }

  static void add_folder(std::string_view id, std::string_view name,
                         const std::optional<std::string>& parent_id = std::nullopt,
                         double sort_order = 0) {
    auto inserted = sql_of(db()).execute(
        "INSERT INTO folders(id, name, parent_id, created_at, updated_at, sort_order) "
        "VALUES(?1, ?2, ?3, 1, 1, ?4)",
        id, name, parent_id, sort_order);
    ASSERT_TRUE(inserted) << inserted.error().message();
  }

  // A failed query or a missing row gives -1, which no count(*) can equal, so the caller's
  // comparison fails too.
  static std::int64_t count(std::string_view sql) {
    auto value = sql_of(db()).query_one(sql, [](Row& row) { return row.integer(0); });
    EXPECT_TRUE(value && *value);
    return value && *value ? **value : -1;
  }

  // A text lookup as one comparable text: the value found, "(absent)" or the error's message.
  static std::string outcome(const DbResult<std::optional<std::string>>& found) {
    if (!found) return found.error().message();
    return found->value_or("(absent)");
  }

  template <class RowT>
  static std::vector<std::string> ids_of(const std::vector<RowT>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
  }

 private:
  static quorvel::test::TempDir& dir() {
    // First reached while the shared connection is being initialised, so this object is complete
    // before the connection is and is destroyed after it: the database closes before its folder
    // goes.
    static quorvel::test::TempDir shared;
    return shared;
  }
};

}  // namespace quorvel::store::test
