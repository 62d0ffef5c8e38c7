#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "notes/records.hpp"
#include "notes/revision_writer.hpp"
#include "store/notes.hpp"
#include "vault/module_errors.hpp"
#include "vault/session.hpp"

namespace quorvel::notes {

// Opens a note's sealed full state, bound to its id and revision.
CmdResult<Bytes> open_snapshot(const vault::VaultSession& session, std::string_view id,
                                      std::int64_t rev, ByteView sealed);

// A note's sealed full state opened, with the body of its document. A state that does not open
// or decode is an error, never an empty note: what a caller does with such a note is its own rule.
struct OpenedDocument {
  Bytes state;
  std::string body;
};
CmdResult<OpenedDocument> open_document(const vault::VaultSession& session, std::string_view id, std::int64_t rev,
                                        ByteView sealed);

// The stored note's opened state and revision, the base of its next revision; none when no
// note has the id.
CmdResult<std::optional<PreviousRevision>> read_previous_revision(vault::VaultSession& session,
                                                                  const std::string& id);

// Whether a note (trashed ones too) has the id, and its update time (0 when the stored value is
// not an integer), without reading its document.
CmdResult<std::optional<std::int64_t>> stored_note_updated_at(vault::VaultSession& session, const std::string& id);

// The stored note's body and the base of its next revision, from one read: for a writer that
// builds the next body from the stored one. "note not found" when no note has the id.
struct RevisionBase {
  std::string body;
  PreviousRevision previous;
  std::string title;
  std::optional<std::string> folder_id;
  std::string tags;  // the stored form
};
CmdResult<RevisionBase> read_revision_base(vault::VaultSession& session, const std::string& id);

// A listed note row as the page reads it.
NoteSummary summary_of(store::NoteListRow& row);

// A note's row as stored, trashed or not, with the body of its document.
struct StoredNote {
  store::NoteSnapshot row;
  std::string body;
};
CmdResult<StoredNote> read_stored_note(vault::VaultSession& session, const std::string& id);

// A failure to read one note in a run over many (an export, a push), naming the note:
// `note "<title>" (<id>): <failure>`, so that one damaged note can be found and set aside.
CmdError naming_note(const CmdError& error, std::string_view title, std::string_view id);

// The stored note as the page reads it, or "note not found".
CmdResult<NoteFull> read_note(vault::VaultSession& session, const std::string& id);

}  // namespace quorvel::notes
