/*
 * Stores a synced note as an encrypted document state plus the encrypted change that led to it.
 * The body is worked into the stored document when that can be opened, else a new document is
 * made. Both results are sealed before the transaction starts, so a failed encryption writes
 * nothing; snapshot, update, web bookkeeping and search row then share one transaction.
 */
#include "sync/web_note_write.hpp"

#include "notes/doc.hpp"
#include "notes/text.hpp"
#include "store/fts.hpp"
#include "store/proofs.hpp"
#include "store/updates.hpp"
#include "vault/module_errors.hpp"

namespace quorvel::sync {

// Opens the snapshot under the note id and revision it was sealed with. An empty result covers
// both a failed decryption and an unreadable body; the caller is not told which.
std::optional<std::string> stored_body(vault::VaultSession& session, std::string_view id,
                                       const store::NoteSnapshot& stored) {
  auto state = seal::decrypt(session.key, stored.doc_snapshot, seal::snapshot_associated_data(id, stored.rev));
  if (!state) return std::nullopt;
  auto body = notes::doc::read_body(*state);
  if (!body) return std::nullopt;
  return std::move(*body);
}

CmdResult<void> write_synced_note(vault::VaultSession& session, const SyncedNote& note) {
  // A stored revision 4 is opened as 4 below but sealed as 5, and a new note starts at 1. The
  // count goes on even when the old document cannot be used.
  const std::int64_t rev = note.stored ? note.stored->rev + 1 : 1;
  Bytes state;
  Bytes delta;
  bool replaced = false;
  if (note.stored) {
    auto old_state =
        seal::decrypt(session.key, note.stored->doc_snapshot, seal::snapshot_associated_data(note.id, note.stored->rev));
    if (old_state) {
      if (auto next = notes::doc::replace_body(*old_state, note.body)) {
        state = std::move(next->new_state);
        delta = std::move(next->delta);
        replaced = true;
      }
    }
  }
  if (!replaced) {
    auto fresh = notes::doc::new_doc_with_body(note.body);
    // A new document's change is its whole state, copied before the next line moves it away.
    delta = fresh.state;
    state = std::move(fresh.state);
  }
  auto sealed_state = seal::encrypt(session.key, state, seal::snapshot_associated_data(note.id, rev));
  if (!sealed_state) return std::unexpected(sealed_state.error());
  auto sealed_delta = seal::encrypt(session.key, delta, seal::delta_associated_data(note.id, rev));
  if (!sealed_delta) return std::unexpected(sealed_delta.error());

  return session.db.transaction([&]() -> CmdResult<void> {
    if (auto r = store::upsert_note_snapshot(session.db, note.id, note.title, note.folder_id, note.tags, *sealed_state,
                                             rev, note.time);
        !r) {
      return std::unexpected(r.error());
    }
    if (auto r = store::append_update(session.db, note.id, session.device_id, rev, *sealed_delta, note.time); !r) {
      return std::unexpected(r.error());
    }
    if (note.bookkeeping) {
      const auto& b = *note.bookkeeping;
      if (auto r = store::set_note_web_meta(session.db, note.id, b.web_meta, b.remote_created_at, b.remote_updated_at);
          !r) {
        return std::unexpected(r.error());
      }
      // A note without a local proof has nothing to record the transaction on.
      if (b.proof_tx && !b.proof_tx->empty()) (void)store::set_proof_onchain_tx(session.db, note.id, *b.proof_tx);
    }
    // Search gets the body without its HTML, while the document keeps it as given.
    if (auto r = store::reindex_fts(session.db, note.id, note.title, notes::strip_html(note.body)); !r) {
      return std::unexpected(r.error());
    }
    return {};
  });
}

}  // namespace quorvel::sync
