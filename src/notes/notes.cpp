#include "notes/notes.hpp"

#include "common/time.hpp"
#include "common/uuid.hpp"
#include "notes/doc.hpp"
#include "notes/note_store.hpp"
#include "notes/text.hpp"
#include "store/fts.hpp"
#include "store/notes.hpp"
#include "store/updates.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {

using vault::VaultSession;

namespace {

// The document state a save stores, and the change it logs when the body changed.
struct NextState {
  Bytes state;
  std::optional<Bytes> delta;
};

CmdResult<NextState> next_state(const VaultSession& session, const std::string& id,
                                const std::optional<store::NoteSnapshot>& stored,
                                const std::string& body) {
  if (!stored) {
    auto created = doc::new_doc_with_body(body);
    return NextState{std::move(created.state), std::move(created.first_update)};
  }
  auto opened = open_snapshot(session, id, stored->rev, stored->doc_snapshot);
  if (!opened) return std::unexpected(opened.error());
  // An unchanged body keeps the stored state as it is: replacing the text would change the
  // state without a logged delta, and every later replay of the history would go wrong.
  if (auto old_text = doc::read_body(*opened); old_text && *old_text == body) {
    return NextState{std::move(*opened), std::nullopt};
  }
  auto replaced = doc::replace_body(*opened, body);
  if (!replaced) return std::unexpected(replaced.error());
  return NextState{std::move(replaced->new_state), std::move(replaced->delta)};
}

}  // namespace

CmdResult<std::string> save_note(AppState& state, const SaveNoteArgs& args) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::string> {
    const std::string id = args.id && !args.id->empty() ? *args.id : new_uuid();
    auto stored = store::load_note_snapshot(session.db, id);
    if (!stored) return std::unexpected(stored.error());
    auto next = next_state(session, id, *stored, args.body);
    if (!next) return std::unexpected(next.error());

    const std::int64_t rev = *stored ? (*stored)->rev + 1 : 1;
    auto sealed_state = seal::encrypt(session.key, next->state,
                                        seal::snapshot_associated_data(id, rev));
    if (!sealed_state) return std::unexpected(sealed_state.error());
    std::optional<Bytes> sealed_delta;
    if (next->delta) {
      auto sealed = seal::encrypt(session.key, *next->delta, seal::delta_associated_data(id, rev));
      if (!sealed) return std::unexpected(sealed.error());
      sealed_delta = std::move(*sealed);
    }
    const std::string tags = join_tags(args.tags);
    const std::int64_t now = now_ms();

    // The row, its logged change and its index entry land together or not at all.
    auto written = session.db.transaction([&]() -> CmdResult<void> {
      if (auto r = store::upsert_note_snapshot(session.db, id, args.title, args.folder_id, tags,
                                               *sealed_state, rev, now);
          !r) {
        return std::unexpected(r.error());
      }
      if (sealed_delta) {
        if (auto r = store::append_update(session.db, id, session.device_id, rev, *sealed_delta, now);
            !r) {
          return std::unexpected(r.error());
        }
      }
      if (auto r = store::reindex_fts(session.db, id, args.title, strip_html(args.body)); !r) {
        return std::unexpected(r.error());
      }
      return {};
    });
    if (!written) return std::unexpected(written.error());
    return id;
  });
}

CmdResult<NoteFull> load_note(AppState& state, const std::string& id) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<NoteFull> { return read_note(session, id); });
}

CmdResult<std::vector<NoteSummary>> list_notes(AppState& state,
                                               const std::optional<std::string>& folder_id) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<NoteSummary>> {
        auto rows = store::list_notes(session.db, folder_id);
        if (!rows) return std::unexpected(rows.error());
        std::vector<NoteSummary> notes;
        notes.reserve(rows->size());
        for (auto& row : *rows) notes.push_back(summary_of(row));
        return notes;
      });
}

CmdResult<void> set_note_pinned(AppState& state, const std::string& id, bool pinned) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    auto updated = session.db.execute("UPDATE notes SET pinned = ?2 WHERE id = ?1", id,
                                      std::int64_t{pinned ? 1 : 0});
    if (!updated) return std::unexpected(updated.error());
    if (session.db.changes() == 0) return std::unexpected(CmdError::not_found());
    return {};
  });
}

CmdResult<void> delete_note(AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    const std::int64_t now = now_ms();
    return session.db.transaction([&]() -> CmdResult<void> {
      if (auto r = session.db.execute(
              "UPDATE notes SET deleted_at = ?2 WHERE id = ?1 AND deleted_at IS NULL", id, now);
          !r) {
        return std::unexpected(r.error());
      }
      if (auto r = store::delete_fts_rows(session.db, id); !r) return std::unexpected(r.error());
      return {};
    });
  });
}

CmdResult<void> restore_note(AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    auto restored = session.db.execute(
        "UPDATE notes SET deleted_at = NULL WHERE id = ?1 AND deleted_at IS NOT NULL", id);
    if (!restored) return std::unexpected(restored.error());
    if (session.db.changes() == 0) return std::unexpected(CmdError::not_found());

    auto stored = store::load_note_snapshot(session.db, id);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return {};
    // The note is restored either way; without a readable body it simply stays unindexed
    // until its next save.
    const auto& row = **stored;
    auto opened = open_snapshot(session, id, row.rev, row.doc_snapshot);
    if (!opened) return {};
    auto body = doc::read_body(*opened);
    if (!body) return {};
    (void)session.db.transaction(
        [&]() { return store::reindex_fts(session.db, id, row.title, strip_html(*body)); });
    return {};
  });
}

CmdResult<void> purge_note(AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    return session.db.transaction([&]() -> CmdResult<void> {
      if (auto r = session.db.execute("DELETE FROM notes WHERE id = ?1", id); !r) {
        return std::unexpected(r.error());
      }
      if (auto r = store::delete_fts_rows(session.db, id); !r) return std::unexpected(r.error());
      return {};
    });
  });
}

CmdResult<std::vector<TrashedNote>> list_trashed_notes(AppState& state) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<TrashedNote>> {
        auto rows = store::list_trashed_notes(session.db);
        if (!rows) return std::unexpected(rows.error());
        std::vector<TrashedNote> notes;
        notes.reserve(rows->size());
        for (auto& row : *rows) {
          notes.push_back({std::move(row.id), std::move(row.title), std::move(row.folder_id),
                           parse_tags(row.tags), row.updated_at, row.pinned, row.deleted_at});
        }
        return notes;
      });
}

}  // namespace quorvel::notes
