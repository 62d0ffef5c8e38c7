#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors/cmd_error.hpp"
#include "keychain/credential_store.hpp"
#include "sync/http_exchange.hpp"
#include "vault/app_state.hpp"

namespace quorvel::sync {

// Rows per upload request.
inline constexpr std::size_t kPushBatchRows = 500;

// Reply of "sync_status".
struct SyncStatus {
  bool configured = false;
  bool signed_in = false;
  std::optional<std::string> email;
  std::int64_t pending_outbox = 0;
  std::optional<std::int64_t> last_push_at;  // no push time is recorded
};

void to_json(nlohmann::ordered_json& out, const SyncStatus& status);

// Uploads the open vault's whole update log, sealed as stored, in requests of kPushBatchRows rows,
// oldest first; the reply is the number of rows sent. The vault lock is held only while the log is
// read, never during a request.
CmdResult<std::int64_t> sync_push_now(vault::AppState& state, keychain::CredentialStore& store,
                                      const HttpClient& client);
// How many rows the backend holds for the account, created after `since_ts` (milliseconds).
CmdResult<std::int64_t> sync_pull_now(keychain::CredentialStore& store, const HttpClient& client,
                                      std::int64_t since_ts);
CmdResult<SyncStatus> sync_status(vault::AppState& state, keychain::CredentialStore& store);

}  // namespace quorvel::sync
