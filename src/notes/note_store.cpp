/*
 * Turns sealed note rows into opened states, bodies and page records, and writes nothing itself. A
 * read goes one way: the row comes from the store, its document is decrypted under the session key
 * with the note's id and revision as associated data, and the body is decoded from the opened
 * state. The callers differ in how far along this path they go and in whether a missing note is an
 * error or an empty value. A failing step ends the read and its error is passed on unchanged.
 */
#include "notes/note_store.hpp"

#include "notes/doc.hpp"
#include "notes/text.hpp"
#include "store/note_times.hpp"
#include "store/notes.hpp"
#include "store/tags_text.hpp"

namespace quorvel::notes {

// The id and revision must be the ones the state was sealed under, since decryption checks the
// associated data: a state sealed as revision 7 does not open as revision 8.
CmdResult<Bytes> open_snapshot(const vault::VaultSession& session, std::string_view id,
                               std::int64_t rev, ByteView sealed) {
  auto opened = seal::decrypt(session.key, sealed,
                                       seal::snapshot_associated_data(id, rev));
  if (!opened) return std::unexpected(opened.error());
  return std::move(*opened);
}

CmdResult<OpenedDocument> open_document(const vault::VaultSession& session, std::string_view id, std::int64_t rev,
                                        ByteView sealed) {
  auto state = open_snapshot(session, id, rev, sealed);
  if (!state) return std::unexpected(state.error());
  auto body = notes::doc::read_body(*state);
  if (!body) return std::unexpected(body.error());
  return OpenedDocument{std::move(*state), std::move(*body)};
}

namespace {

// A stored note, trashed or not, with its opened state and the body of its document.
struct OpenedNote {
  store::NoteSnapshot row;
  Bytes state;
  std::string body;
};

// The store's answer has two layers: the outer one fails when the read fails, the inner one is
// empty when no row has the id.
CmdResult<OpenedNote> read_opened_note(vault::VaultSession& session, const std::string& id) {
  auto stored = store::load_note_snapshot(session.db, id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::unexpected(CmdError::not_found());
  auto& row = **stored;
  // The document is opened while the row is still whole; `row` refers into `stored` and is moved
  // out below.
  auto opened = open_document(session, id, row.rev, row.doc_snapshot);
  if (!opened) return std::unexpected(opened.error());
  return OpenedNote{std::move(row), std::move(opened->state), std::move(opened->body)};
}

}  // namespace

// Stops after decryption and never decodes the body, so a state that opens can serve as a base
// even if its body would not decode.
CmdResult<std::optional<PreviousRevision>> read_previous_revision(vault::VaultSession& session,
                                                                  const std::string& id) {
  auto stored = store::load_note_snapshot(session.db, id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::optional<PreviousRevision>{};
  auto state = open_snapshot(session, id, (*stored)->rev, (*stored)->doc_snapshot);
  if (!state) return std::unexpected(state.error());
  return PreviousRevision{std::move(*state), (*stored)->rev};
}

CmdResult<std::optional<std::int64_t>> stored_note_updated_at(vault::VaultSession& session, const std::string& id) {
  auto presence = store::note_presence(session.db, id);
  if (!presence) return std::unexpected(presence.error());
  if (!*presence) return std::optional<std::int64_t>{};
  return (*presence)->updated_at;
}

CmdResult<RevisionBase> read_revision_base(vault::VaultSession& session, const std::string& id) {
  auto opened = read_opened_note(session, id);
  if (!opened) return std::unexpected(opened.error());
  auto& row = opened->row;
  return RevisionBase{std::move(opened->body), PreviousRevision{std::move(opened->state), row.rev},
                      std::move(row.title), std::move(row.folder_id), std::move(row.tags)};
}

// Moves the strings out of the row, so the caller must not read its id, title or folder
// afterwards.
NoteSummary summary_of(store::NoteListRow& row) {
  return {std::move(row.id),    std::move(row.title), std::move(row.folder_id),
          store::parse_tags(row.tags), row.updated_at,       row.pinned};
}

CmdResult<StoredNote> read_stored_note(vault::VaultSession& session, const std::string& id) {
  auto opened = read_opened_note(session, id);
  if (!opened) return std::unexpected(opened.error());
  return StoredNote{std::move(opened->row), std::move(opened->body)};
}

// Keeps only the text of the error: title "Plan", id "a1" and "note not found" give `note "Plan"
// (a1): note not found`.
CmdError naming_note(const CmdError& error, std::string_view title, std::string_view id) {
  return CmdError::message("note \"" + std::string(title) + "\" (" + std::string(id) + "): " + error.message());
}

CmdResult<NoteFull> read_note(vault::VaultSession& session, const std::string& id) {
  auto note = read_stored_note(session, id);
  if (!note) return std::unexpected(note.error());
  auto& row = note->row;
  return NoteFull{id, std::move(row.title), std::move(note->body), std::move(row.folder_id),
                  store::parse_tags(row.tags), row.rev};
}

}  // namespace quorvel::notes
