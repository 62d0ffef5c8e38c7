/*
 * Carries out the folder and tag commands on the open vault. Each command hands with_open_vault a
 * lambda, which receives the session and works on its database through the store functions.
 * Creating and renaming go through folder_writer instead, so that names given here pass the same
 * check as directory names. Store errors travel back inside the CmdResult, and the rows of the tag
 * queries are turned into the records the caller gets.
 */
#include "notes/folders.hpp"

#include "notes/folder_writer.hpp"
#include "notes/note_store.hpp"
#include "notes/text.hpp"
#include "store/folders.hpp"
#include "store/notes.hpp"
#include "store/tags.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {

using vault::VaultSession;

namespace {

// Turns a store result that has no value into a command result, keeping its error, so that a
// command whose last step is a write can return it directly.
CmdResult<void> done(store::DbResult<void> written) {
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace

CmdResult<std::vector<FolderOut>> list_folders(AppState& state) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::vector<FolderOut>> {
    auto folders = store::list_folders(session.db);
    if (!folders) return std::unexpected(folders.error());
    // Dereferencing gives an lvalue, so without the move the whole list would be copied into the
    // reply.
    return std::move(*folders);
  });
}

CmdResult<std::string> create_folder(AppState& state, const std::string& name,
                                     const std::optional<std::string>& parent_id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::string> {
    return create_named_folder(session, name, parent_id, session.env.now_ms());
  });
}

CmdResult<void> rename_folder(AppState& state, const std::string& id, const std::string& name) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    return rename_named_folder(session, id, name, session.env.now_ms());
  });
}

CmdResult<void> move_folder(AppState& state, const std::string& id,
                            const std::optional<std::string>& parent_id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    auto moved = store::move_folder(session.db, id, parent_id, session.env.now_ms());
    if (moved) return {};
    // A database error is passed on as it is, so the caller still sees it as one; every other kind
    // of refused move reaches the caller only as its text.
    if (moved.error().kind == store::FolderMoveError::Kind::Database) {
      return std::unexpected(moved.error().db);
    }
    return std::unexpected(CmdError::message(moved.error().message()));
  });
}

CmdResult<void> set_folder_sort_order(AppState& state, const std::string& id, double sort_order) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    auto found = store::set_folder_sort_order(session.db, id, sort_order);
    if (!found) return std::unexpected(found.error());
    // Here the store call itself went through but answered false, which is reported as not found
    // instead of passing for success.
    if (!*found) return std::unexpected(CmdError::not_found());
    return {};
  });
}

CmdResult<void> delete_folder(AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    return done(store::delete_folder(session.db, id));
  });
}

CmdResult<void> move_note_to_folder(AppState& state, const std::string& note_id,
                                    const std::optional<std::string>& folder_id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    return done(store::move_note_to_folder(session.db, note_id, folder_id, session.env.now_ms()));
  });
}

CmdResult<std::vector<TagOut>> list_tags(AppState& state) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::vector<TagOut>> {
    auto rows = store::list_tags(session.db);
    if (!rows) return std::unexpected(rows.error());
    std::vector<TagOut> tags;
    tags.reserve(rows->size());
    for (auto& row : *rows) tags.push_back({std::move(row.tag), row.count});
    return tags;
  });
}

CmdResult<std::vector<NoteSummary>> list_notes_by_tag(AppState& state, const std::string& tag) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<NoteSummary>> {
        // Trimmed so that " work " finds the notes tagged "work"; a tag of white space alone is
        // looked up as empty text, not refused here.
        auto rows = store::list_notes_by_tag(session.db, trim_white_space(tag));
        if (!rows) return std::unexpected(rows.error());
        std::vector<NoteSummary> notes;
        notes.reserve(rows->size());
        for (auto& row : *rows) notes.push_back(summary_of(row));
        return notes;
      });
}

}  // namespace quorvel::notes
