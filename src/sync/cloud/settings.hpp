#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/env.hpp"
#include "keychain/credential_store.hpp"
#include "sync/cloud/error.hpp"

namespace quorvel::sync {

// Both entries belong to the application, not to a vault: one backend and one account serve
// every vault.
inline constexpr std::string_view kCloudService = "com.quorvel.desktop.sync";
inline constexpr std::string_view kConfigAccount = "sync_config_v1";
inline constexpr std::string_view kSessionAccount = "sync_session_v1";

// The backend the user named.
struct SyncConfig {
  std::string url;  // without trailing "/"
  std::string anon_key;
};

// The signed-in account.
struct SyncSession {
  std::string access_token;
  std::string refresh_token;
  std::string user_id;
  std::string email;
  std::int64_t expires_at = 0;  // seconds since the Unix epoch
};

// Reply of "sync_load_config".
void to_json(nlohmann::ordered_json& out, const SyncConfig& config);

// The compact JSON that the credential store holds (in Base64), and its strict reading.
std::string config_json(const SyncConfig& config);
std::string session_json(const SyncSession& session);
std::expected<SyncConfig, std::string> read_config_json(std::string_view text);
std::expected<SyncSession, std::string> read_session_json(std::string_view text);

// Each reads the store afresh; none when the entry does not exist.
SyncResult<std::optional<SyncConfig>> load_config(keychain::CredentialStore& store);
SyncResult<void> save_config(keychain::CredentialStore& store, const SyncConfig& config);
SyncResult<std::optional<SyncSession>> load_session(keychain::CredentialStore& store);
SyncResult<void> save_session(keychain::CredentialStore& store, const SyncSession& session);
// Succeeds when no session is stored.
SyncResult<void> clear_session(keychain::CredentialStore& store);

// "sync_save_config": the address loses its trailing "/" characters, the key is kept as given.
SyncResult<void> sync_save_config(keychain::CredentialStore& store, std::string_view url, std::string_view anon_key);

// Whole seconds since the Unix epoch, the fraction dropped.
std::int64_t chrono_like_now(Env& env);

}  // namespace quorvel::sync
