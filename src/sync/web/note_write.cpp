/*
 * Stores a note that sync produced as the next revision of the stored one, passing the web
 * bookkeeping along as a callback. Conflict texts from the push come through here with no
 * bookkeeping.
 */
#include "sync/web/note_write.hpp"

#include "notes/note_store.hpp"
#include "notes/revision_writer.hpp"
#include "store/notes.hpp"
#include "store/proofs.hpp"
#include "vault/module_errors.hpp"

namespace quorvel::sync {
namespace {

CmdResult<void> write_bookkeeping(vault::VaultSession& session, const std::string& id, const WebBookkeeping& b) {
  // A failure here goes back to the revision writer, while the result of the proof write below is
  // dropped.
  if (auto r = store::set_note_web_meta(session.db, id, b.web_meta, b.remote_created_at, b.remote_updated_at); !r) {
    return std::unexpected(r.error());
  }
  // A note without a local proof has nothing to record the transaction on.
  if (b.proof_tx && !b.proof_tx->empty()) (void)store::set_proof_onchain_tx(session.db, id, *b.proof_tx);
  return {};
}

}  // namespace

CmdResult<void> write_synced_note(vault::VaultSession& session, const SyncedNote& note) {
  std::optional<notes::PreviousRevision> previous;
  if (note.stored) {
    auto opened = notes::open_document(session, note.id, note.stored->rev, note.stored->doc_snapshot);
    // Both outcomes carry the stored rev on; a failed open pairs it with an empty state and sets
    // the last flag.
    previous = opened ? notes::PreviousRevision{std::move(opened->state), note.stored->rev}
                      : notes::PreviousRevision{{}, note.stored->rev, true};
  }
  notes::AlongsideRevision alongside;
  if (note.bookkeeping) {
    // The note is captured by reference, so this callback must not outlive the call.
    alongside = [&](vault::VaultSession& s) { return write_bookkeeping(s, note.id, *note.bookkeeping); };
  }
  auto written = notes::write_revision(
      session, {note.id, note.title, note.body, note.folder_id, note.tags, note.time, std::move(previous)}, alongside);
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace quorvel::sync
