#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "errors/cmd_error.hpp"
#include "sync/web/local_listing.hpp"
#include "sync/web/pull.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {

// A remote note as its record opened.
struct PulledNote {
  std::string id;
  std::string title;
  std::string content;
  std::vector<std::string> tags;
  std::optional<std::string> project;
  std::optional<std::string> proof_hash;
  std::optional<std::string> proof_tx;
  std::optional<std::string> folder_id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

// Brings every remote note, in record order, together with its local copy in `listing`: a note the
// vault holds as it is is counted as unchanged, any other is written. The caller holds the vault
// lock; `folder_ids` are the local folder ids once the remote folders were written.
CmdResult<void> reconcile_notes(vault::VaultSession& session, const std::vector<PulledNote>& notes,
                                const LocalNotes& listing, const std::unordered_set<std::string>& folder_ids,
                                std::int64_t now, WebPullSummary& summary);

}  // namespace quorvel::sync
