#include "sync/cloud/transfer.hpp"

#include <algorithm>

#include "common/base64.hpp"
#include "seal/seal.hpp"
#include "store/updates.hpp"
#include "sync/cloud/client.hpp"
#include "sync/cloud/settings.hpp"
#include "vault/module_errors.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {
namespace {

using LogRow = store::LoggedUpdateRow;

struct Signed {
  Supabase backend;
  SyncSession session;
};

// Settings first, then the sign-in: a missing backend is reported before a missing account.
CmdResult<Signed> signed_in_backend(keychain::CredentialStore& store, const HttpClient& client) {
  auto config = load_config(store);
  if (!config) return std::unexpected(config.error());
  if (!*config) return std::unexpected(SyncError::not_configured());
  auto session = load_session(store);
  if (!session) return std::unexpected(session.error());
  if (!*session) return std::unexpected(SyncError::not_signed_in());
  return Signed{Supabase::from_config(std::move(**config), client), std::move(**session)};
}

// The whole log, oldest first. A row of unexpected column types is passed over and counted; a
// failure while stepping is the read's error.
CmdResult<store::ReadableRows<LogRow>> read_log(vault::AppState& state) {
  return state.with_session([](vault::VaultSession* session) -> CmdResult<store::ReadableRows<LogRow>> {
    if (!session) return std::unexpected(CmdError::locked());
    auto rows = store::list_readable_updates(session->db);
    if (!rows) return std::unexpected(rows.error());
    return std::move(*rows);
  });
}

// Our associated data is binary (length-prefixed parts with NUL bytes), which a text column
// cannot hold; it travels as standard Base64 of the exact bytes that open the blob.
std::string aad_text(const LogRow& row) {
  return base64_encode_standard(seal::delta_associated_data(row.note_id, row.rev));
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const SyncStatus& status) {
  out = nlohmann::ordered_json::object();
  out["configured"] = status.configured;
  out["signed_in"] = status.signed_in;
  out["email"] = status.email ? nlohmann::ordered_json(*status.email) : nlohmann::ordered_json(nullptr);
  out["pending_outbox"] = status.pending_outbox;
  out["last_push_at"] =
      status.last_push_at ? nlohmann::ordered_json(*status.last_push_at) : nlohmann::ordered_json(nullptr);
}

CmdResult<std::int64_t> sync_push_now(vault::AppState& state, keychain::CredentialStore& store,
                                      const HttpClient& client) {
  auto signed_in = signed_in_backend(store, client);
  if (!signed_in) return std::unexpected(signed_in.error());
  auto read = read_log(state);
  if (!read) return std::unexpected(read.error());
  const std::vector<LogRow>& log = read->rows;
  std::int64_t sent = 0;
  std::vector<UpdateRow> batch;
  for (std::size_t start = 0; start < log.size(); start += kPushBatchRows) {
    const std::size_t end = std::min(log.size(), start + kPushBatchRows);
    batch.clear();
    for (std::size_t i = start; i < end; ++i) {
      const LogRow& row = log[i];
      batch.push_back(UpdateRow{row.id, signed_in->session.user_id, row.note_id, row.device_id, row.rev,
                                base64_encode_standard(row.update_ct), aad_text(row), row.created_at});
    }
    auto pushed = signed_in->backend.push_updates(signed_in->session.access_token, batch);
    if (!pushed) return std::unexpected(pushed.error());
    sent += static_cast<std::int64_t>(batch.size());
  }
  // The reply is a bare count, which cannot tell a partial push from a whole one.
  if (read->unreadable > 0) return std::unexpected(SyncError::unreadable_rows(read->unreadable, sent));
  return sent;
}

CmdResult<std::int64_t> sync_pull_now(keychain::CredentialStore& store, const HttpClient& client,
                                      std::int64_t since_ts) {
  auto signed_in = signed_in_backend(store, client);
  if (!signed_in) return std::unexpected(signed_in.error());
  auto rows = signed_in->backend.pull_updates(signed_in->session.access_token, since_ts);
  if (!rows) return std::unexpected(rows.error());
  return static_cast<std::int64_t>(rows->size());
}

CmdResult<SyncStatus> sync_status(vault::AppState& state, keychain::CredentialStore& store) {
  SyncStatus status;
  auto config = load_config(store);
  if (!config) return std::unexpected(config.error());
  status.configured = config->has_value();
  auto session = load_session(store);
  if (!session) return std::unexpected(session.error());
  status.signed_in = session->has_value();
  if (*session) status.email = (*session)->email;
  status.pending_outbox = state.with_session([](vault::VaultSession* open) -> std::int64_t {
    if (!open) return 0;
    auto count = store::count_updates(open->db);
    return count ? *count : 0;
  });
  return status;
}

}  // namespace quorvel::sync
