#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "errors/cmd_error.hpp"
#include "store/notes.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {

// What the web pull keeps beside a note it wrote.
struct WebBookkeeping {
  std::string web_meta;
  std::int64_t remote_created_at = 0;
  std::int64_t remote_updated_at = 0;
  std::optional<std::string> proof_tx;  // recorded on the note's proof when non-empty
};

struct SyncedNote {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::string tags;
  std::string body;
  std::int64_t time = 0;                     // updated_at, the update row's time, created_at when new
  std::optional<store::NoteSnapshot> stored;  // none: a note new to the vault
  std::optional<WebBookkeeping> bookkeeping;
};

// Writes the note's next revision through the notes' revision writer, with the bookkeeping in the
// same transaction. A stored state that does not open or decode is replaced by a fresh document.
CmdResult<void> write_synced_note(vault::VaultSession& session, const SyncedNote& note);

}  // namespace quorvel::sync
