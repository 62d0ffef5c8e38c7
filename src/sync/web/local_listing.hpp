#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "errors/cmd_error.hpp"
#include "store/db.hpp"
#include "store/notes.hpp"
#include "vault/app_state.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {

// Work on a large vault is split into blocks of this many notes, spread over a few threads.
constexpr std::size_t kNotesPerBlock = 64;

// A local note as reconciling reads it, its document already opened. The listing of every note
// drops the sealed state once it is opened; a note about to be written is read afresh.
struct LocalNote {
  store::NoteSnapshot stored;
  std::optional<std::int64_t> original_updated_at;
  std::int64_t updated_at = 0;
  std::optional<std::string> body;  // the stored document's text; none when it does not open
};

// Every local note, read with one statement rather than with three for each remote note. A row
// whose columns cannot be read keeps its error: such a note is never taken for a missing one.
using LocalNotes = std::unordered_map<std::string, std::expected<LocalNote, store::DbError>>;

// The connection serves one thread at a time, so the rows are read here while a few helpers open
// the documents of the blocks already read. Once `abandoned` is set the reading stops early, and
// what it returns is only fit to be thrown away. The caller holds the vault lock.
CmdResult<LocalNotes> read_local_notes(vault::VaultSession& session, const std::atomic<bool>* abandoned = nullptr);

// The listing as one hold of the vault lock read it, with what tells whether it still holds.
struct Listing {
  LocalNotes notes;
  std::uint64_t opening = 0;
  store::Db::ChangeMark mark;
};

// The listing read while the vault text is on its way; none when the open vault is no longer the
// one the first hold saw, or the reading failed or was abandoned (the second hold reads afresh).
std::optional<Listing> read_listing_ahead(vault::AppState& state, std::uint64_t opening,
                                          const std::atomic<bool>& abandoned);

// Whether nothing was written to the vault since the listing was read: same opening, no row
// changed through its connection, no commit from another.
bool still_current(vault::VaultSession& session, const Listing& listing);

// The local copy of a remote note about to be written, with its sealed state. The first time an id
// comes up the listing tells whether the note is there and whether its row reads; a repeated id
// meets what its first record wrote.
CmdResult<std::optional<LocalNote>> take_local_note(vault::VaultSession& session, const LocalNotes& listing,
                                                    std::unordered_set<std::string>& seen, const std::string& id);

}  // namespace quorvel::sync
