#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/db.hpp"

namespace quorvel::store {

struct FolderRow {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  std::int64_t updated_at = 0;
  double sort_order = 0;
};

// A folder move fails either on the tree's shape or in the database.
struct FolderMoveError {
  enum class Kind { CircularParent, Database };
  Kind kind;
  DbError db;  // set for Kind::Database

  std::string message() const;
};

// Every folder of every level, by sort order and then bytewise by name.
DbResult<std::vector<FolderRow>> list_folders(Db& db);

// Creates the folder after its last sibling and returns its id; a failed read of the siblings
// fails the creation rather than placing the folder first.
DbResult<std::string> create_folder(Db& db, std::string_view name,
                                    const std::optional<std::string>& parent_id, std::int64_t now);

// Moves the folder under `new_parent_id` (the root when none). Refused with "circular folder
// parent" when the new parent is the folder itself, one of its descendants, or sits on a parent
// chain that loops; nothing is written then.
std::expected<void, FolderMoveError> move_folder(Db& db, std::string_view id,
                                                 const std::optional<std::string>& new_parent_id,
                                                 std::int64_t now);

// Exact name under the parent (the root when none). Absent only when no folder has the name.
DbResult<std::optional<std::string>> find_folder_id_by_name(
    Db& db, std::string_view name, const std::optional<std::string>& parent_id);

// Writes the folder under the given id: made when missing (sort order 0), its name, parent and
// update time replaced otherwise, its sort order and creation time kept.
DbResult<void> upsert_folder(Db& db, std::string_view id, std::string_view name,
                             const std::optional<std::string>& parent_id, std::int64_t now);

// The id of every folder.
DbResult<std::vector<std::string>> list_folder_ids(Db& db);

// An id without a row changes nothing and is no error.
DbResult<void> rename_folder(Db& db, std::string_view id, std::string_view name, std::int64_t now);

// Whether a folder had the id.
DbResult<bool> set_folder_sort_order(Db& db, std::string_view id, double sort_order);

// Child folders and notes of the folder move to the root (the foreign keys set their parent to
// NULL). An id without a row changes nothing and is no error.
DbResult<void> delete_folder(Db& db, std::string_view id);

}  // namespace quorvel::store
