#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/bytes.hpp"
#include "errors/cmd_error.hpp"
#include "vault/session.hpp"

namespace quorvel::notes {

// A note's document state as last written, already opened, with its revision.
struct PreviousRevision {
  Bytes state;
  std::int64_t rev = 0;
  // The stored state did not open or decode: the next revision starts a fresh document, whose
  // logged change is its whole state.
  bool unreadable = false;
};

// One revision of a note as every writer of notes hands it over.
struct NoteRevision {
  std::string id;
  std::string title;
  std::string body;
  std::optional<std::string> folder_id;
  std::string tags;  // the stored form, "a,b"
  std::int64_t now = 0;  // the update time, and the creation time of a new note
  std::optional<PreviousRevision> previous;  // none for a note not stored yet
};

// Statements of the caller's own that must land or fail together with the revision; they run
// inside its transaction, after the revision's rows are written.
using AlongsideRevision = std::function<CmdResult<void>(vault::VaultSession&)>;

// Writes the revision after `previous` (revision 1 for a new note): the sealed document state,
// the sealed change when the body changed, the note row and its full-text entry, and then
// `alongside`, all in one transaction. A body equal to the previous one keeps the previous state
// and logs no change, so that the logged changes still replay to the stored state. Fails, writing
// nothing, when the stored revision is no longer `previous` (another connection wrote the note
// meanwhile). Returns the revision written.
CmdResult<std::int64_t> write_revision(vault::VaultSession& session, const NoteRevision& revision,
                                       const AlongsideRevision& alongside = {});

// Makes the revision to write from the one stored (none for a note not stored yet); its
// `previous` is the one handed in.
using BuildRevision = std::function<CmdResult<NoteRevision>(std::optional<PreviousRevision> stored)>;

// Reads the revision stored under `id`, and writes the one `build` makes of it, in one
// transaction: what the write builds on cannot change before it lands.
CmdResult<std::int64_t> write_on_stored_revision(vault::VaultSession& session, const std::string& id,
                                                 const BuildRevision& build);

// Writes the revision after the one stored under its id (revision 1 when none is), read in the
// same transaction; `revision.previous` is not looked at.
CmdResult<std::int64_t> write_next_revision(vault::VaultSession& session, NoteRevision revision);

}  // namespace quorvel::notes
