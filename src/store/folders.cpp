/*
 * Keeps the folder tree in one table, where each row names its parent and a null parent means the
 * top level. Order among siblings is a number: new folders go after the highest one, and
 * set_folder_sort_order changes it later. Moving a folder first walks up from the new parent to
 * refuse a loop. No function here opens a transaction, so a caller that needs several steps to
 * stand or fall together wraps them in Db::transaction.
 */
#include "store/folders.hpp"

#include <set>

#include "common/uuid.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

// None when the parent has no child yet.
DbResult<std::optional<double>> highest_sibling_order(Db& db,
                                                      const std::optional<std::string>& parent_id) {
  // MAX over no rows yields NULL, which is why the column is read as optional.
  const auto read = [](Row& row) { return row.optional_real(0); };
  // In SQL a comparison with NULL is never true, so the top level needs its own statement with IS
  // NULL.
  auto highest =
      parent_id ? sql_of(db).query_one("SELECT MAX(sort_order) FROM folders WHERE parent_id = ?1", read,
                               *parent_id)
                : sql_of(db).query_one("SELECT MAX(sort_order) FROM folders WHERE parent_id IS NULL", read);
  if (!highest) return std::unexpected(highest.error());
  // An aggregate always yields its one row.
  return highest->value_or(std::nullopt);
}

FolderMoveError database_error(DbError error) {
  return {FolderMoveError::Kind::Database, std::move(error)};
}

}  // namespace

std::string FolderMoveError::message() const {
  if (kind == Kind::CircularParent) return "circular folder parent";
  return db.message();
}

DbResult<std::vector<FolderRow>> list_folders(Db& db) {
  // The name settles the order of folders that share a sort_order.
  return sql_of(db).query_all(
      "SELECT id, name, parent_id, updated_at, sort_order FROM folders ORDER BY sort_order ASC, "
      "name ASC",
      [](Row& row) {
        return FolderRow{row.text(0), row.text(1), row.optional_text(2), row.integer(3),
                         row.real(4)};
      });
}

DbResult<std::string> create_folder(Db& db, std::string_view name,
                                    const std::optional<std::string>& parent_id, std::int64_t now) {
  std::string id = new_uuid();
  auto highest = highest_sibling_order(db, parent_id);
  if (!highest) return std::unexpected(highest.error());
  // Siblings at 1.0 and 2.5 put the new folder at 3.5; the first child of a parent gets 1.0.
  const double sort_order = highest->value_or(0.0) + 1.0;
  // ?4 appears twice, so five values fill six columns and both timestamps start out equal.
  auto inserted = sql_of(db).execute(
      "INSERT INTO folders(id, name, parent_id, created_at, updated_at, sort_order) "
      "VALUES(?1, ?2, ?3, ?4, ?4, ?5)",
      id, name, parent_id, now, sort_order);
  if (!inserted) return std::unexpected(inserted.error());
  return id;
}

DbResult<void> upsert_folder(Db& db, std::string_view id, std::string_view name,
                             const std::optional<std::string>& parent_id, std::int64_t now) {
  // For a known id, created_at and sort_order stay as they were; a new row takes the table's
  // default sort_order, not a place after its siblings.
  return sql_of(db).execute(
      "INSERT INTO folders(id, name, parent_id, created_at, updated_at) VALUES(?1, ?2, ?3, ?4, ?4) "
      "ON CONFLICT(id) DO UPDATE SET name = excluded.name, parent_id = excluded.parent_id, "
      "updated_at = excluded.updated_at",
      id, name, parent_id, now);
}

DbResult<std::vector<std::string>> list_folder_ids(Db& db) {
  return sql_of(db).query_all("SELECT id FROM folders", [](Row& row) { return row.text(0); });
}

std::expected<void, FolderMoveError> move_folder(Db& db, std::string_view id,
                                                 const std::optional<std::string>& new_parent_id,
                                                 std::int64_t now) {
  // A move to the top level needs no walk, since nothing lies above it that could close a loop.
  if (new_parent_id) {
    // A damaged file may already hold a loop above the new parent; seeing a folder twice ends
    // the walk instead of running forever.
    std::set<std::string, std::less<>> seen;
    std::optional<std::string> cursor = new_parent_id;
    while (cursor) {
      // With A above B above C, moving A under C visits C, then B, then A, which equals id, and is
      // refused. Moving a folder into itself is caught on the first pass.
      if (*cursor == id || !seen.insert(*cursor).second) {
        return std::unexpected(FolderMoveError{FolderMoveError::Kind::CircularParent, {}});
      }
      auto parent = sql_of(db).query_one(
          "SELECT parent_id FROM folders WHERE id = ?1",
          [](Row& row) { return row.optional_text(0); }, *cursor);
      if (!parent) return std::unexpected(database_error(parent.error()));
      // The outer optional tells whether the row exists, the inner one whether it has a parent.
      // Either being empty ends the walk.
      cursor = *parent ? std::move(**parent) : std::nullopt;
    }
  }
  // An unknown id matches no row and still counts as success.
  auto updated = sql_of(db).execute("UPDATE folders SET parent_id = ?2, updated_at = ?3 WHERE id = ?1", id,
                            new_parent_id, now);
  if (!updated) return std::unexpected(database_error(updated.error()));
  return {};
}

DbResult<std::optional<std::string>> find_folder_id_by_name(
    Db& db, std::string_view name, const std::optional<std::string>& parent_id) {
  const auto read = [](Row& row) { return row.text(0); };
  // The parent is optional here as well, and the top level again takes IS NULL. Should several
  // siblings share the name, LIMIT 1 returns one of them in no promised order.
  if (parent_id) {
    return sql_of(db).query_one("SELECT id FROM folders WHERE name = ?1 AND parent_id = ?2 LIMIT 1", read,
                        name, *parent_id);
  }
  return sql_of(db).query_one("SELECT id FROM folders WHERE name = ?1 AND parent_id IS NULL LIMIT 1", read,
                      name);
}

DbResult<void> rename_folder(Db& db, std::string_view id, std::string_view name, std::int64_t now) {
  return sql_of(db).execute("UPDATE folders SET name = ?2, updated_at = ?3 WHERE id = ?1", id, name, now);
}

// Unlike renaming or moving, reordering leaves updated_at alone.
DbResult<bool> set_folder_sort_order(Db& db, std::string_view id, double sort_order) {
  if (auto updated = sql_of(db).execute("UPDATE folders SET sort_order = ?2 WHERE id = ?1", id, sort_order);
      !updated) {
    return std::unexpected(updated.error());
  }
  // This counts the rows of the latest statement on the connection, so nothing else may run in
  // between. It is false only when no folder has the id; writing the same order again still counts
  // as a change.
  return sql_of(db).changes() > 0;
}

DbResult<void> delete_folder(Db& db, std::string_view id) {
  // An id without a row is no error.
  return sql_of(db).execute("DELETE FROM folders WHERE id = ?1", id);
}

}  // namespace quorvel::store
