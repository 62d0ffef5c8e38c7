#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/db.hpp"
#include "sync/web/records.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {

// A digest of what the web service sent, to tell it from what it sent last without keeping it.
using WebDigest = std::array<std::uint8_t, 16>;
WebDigest digest_pull_reply(std::string_view reply);
// Every field of the note records that a pull reads, in their order.
WebDigest digest_note_records(const std::vector<EncryptedNote>& notes);

// What a pull that wrote no note found of the notes. While the service sends the same note
// records, nothing is written to the vault and the pull's folders leave the same local folder
// ids, another pull would find every note as this one did: it takes these counts without
// opening a record. The folders change with every push and are always written.
struct PulledNotesAtRest {
  WebDigest records{};
  store::Db::ChangeMark mark;                   // the vault as the pull left it
  std::unordered_set<std::string> folder_ids;   // the local folder ids once its folders were written
  std::int64_t skipped = 0;
  std::int64_t decrypt_errors = 0;
  std::int64_t skipped_unchanged = 0;
};

// What a push found in the note listing: the notes it opened, in listing order, and how many it
// left out as in step. While nothing but folders is written to the vault, the next push would
// find the same, so it reads only those notes again.
struct PushListingAtRest {
  store::Db::ChangeMark mark;  // the vault as the listing found it
  std::vector<std::string> not_in_step;
  std::int64_t in_step = 0;
};

// What the web sync keeps between its runs in one opening of the vault; it goes with the session
// when the vault is locked or another one is opened.
struct WebSyncMemo {
  std::optional<WebDigest> valid_reply;  // the last pull reply whose vault text read as a whole
  std::optional<PulledNotesAtRest> notes;
  std::optional<PushListingAtRest> push_listing;
};

// The memo of the open session; the caller holds the vault lock.
WebSyncMemo& web_sync_memo(vault::VaultSession& session);

// The notes at rest, only while nothing was written to the vault since (through this connection
// or another); none otherwise.
std::optional<PulledNotesAtRest> notes_at_rest(vault::VaultSession& session);

// The push's listing at rest, only while nothing was written to the vault since; none otherwise.
std::optional<PushListingAtRest> push_listing_at_rest(vault::VaultSession& session);

}  // namespace quorvel::sync
