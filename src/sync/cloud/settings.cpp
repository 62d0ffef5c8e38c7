/*
 * Keeps the backend settings and the signed-in session as two separate entries of the credential
 * store. Saving goes from record to compact JSON to Base64 in save_entry; load_entry takes the
 * same steps backwards and reads the record through a field table. The keys that config_json and
 * session_json write must therefore match the names in those tables, or a saved entry can no
 * longer be loaded.
 */
#include "sync/cloud/settings.hpp"

#include <array>

#include "common/base64.hpp"
#include "common/bytes.hpp"
#include "common/json_tree.hpp"
#include "sync/record_reader.hpp"
#include "sync/json_write.hpp"

namespace quorvel::sync {
namespace {

using record::Field;
using json::Value;

constexpr std::array<Field<SyncConfig>, 2> kConfigFields = {{
    {"url", true, [](const Value& v, SyncConfig& r) { return record::read_text(v, r.url); }},
    {"anon_key", true, [](const Value& v, SyncConfig& r) { return record::read_text(v, r.anon_key); }},
}};

constexpr std::array<Field<SyncSession>, 5> kSessionFields = {{
    {"access_token", true, [](const Value& v, SyncSession& r) { return record::read_text(v, r.access_token); }},
    {"refresh_token", true, [](const Value& v, SyncSession& r) { return record::read_text(v, r.refresh_token); }},
    {"user_id", true, [](const Value& v, SyncSession& r) { return record::read_text(v, r.user_id); }},
    {"email", true, [](const Value& v, SyncSession& r) { return record::read_text(v, r.email); }},
    {"expires_at", true, [](const Value& v, SyncSession& r) { return record::read_i64(v, r.expires_at); }},
}};

// A parse failure and a record failure both come back as text, which load_entry reports as a Json
// error.
template <class Record, std::size_t N>
std::expected<Record, std::string> read_json(std::string_view text, std::string_view name,
                                             const std::array<Field<Record>, N>& fields) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return record::read_record<record::Positional::ThroughLastRequired>(*value, name, fields);
}

// Reads one entry: none when it does not exist.
template <class Record>
SyncResult<std::optional<Record>> load_entry(keychain::CredentialStore& store, std::string_view account,
                                             std::expected<Record, std::string> (*read)(std::string_view)) {
  // Three outcomes are kept apart: a failed read is an error, an absent entry is an empty
  // optional, and an entry that exists but does not decode is an error too, not an absent one.
  auto stored = store.get(kCloudService, account);
  if (!stored) return std::unexpected(SyncError::store(stored.error().message));
  if (!*stored) return std::nullopt;
  // A reference, so that the wipe below clears the stored result's own buffer and not a copy.
  std::string& encoded = **stored;
  auto decoded = base64_decode_standard(encoded);
  wipe(encoded.data(), encoded.size());
  // Bad Base64 is filed under Http, so its message starts with "http: base64: ".
  if (!decoded) return std::unexpected(SyncError::http("base64: " + decoded.error().message()));
  auto record = read(as_text(*decoded));
  // read takes a view, so the decoded bytes must stay intact until it returns. Wiping before the
  // error check covers the failing path as well.
  wipe(decoded->data(), decoded->size());
  if (!record) return std::unexpected(SyncError::json(record.error()));
  return std::move(*record);
}

// Takes the text by value, so the buffer wiped here is the function's own and the callers' records
// stay untouched.
SyncResult<void> save_entry(keychain::CredentialStore& store, std::string_view account, std::string text) {
  std::string encoded = base64_encode_standard(as_bytes(text));
  wipe(text.data(), text.size());
  auto stored = store.set(kCloudService, account, encoded);
  // Comes before the result is tested, so the encoded text is cleared even when the store refuses
  // it.
  wipe(encoded.data(), encoded.size());
  if (!stored) return std::unexpected(SyncError::store(stored.error().message));
  return {};
}

}  // namespace

// ordered_json keeps the order of insertion, so "url" comes before "anon_key" in the reply.
void to_json(nlohmann::ordered_json& out, const SyncConfig& config) {
  out = nlohmann::ordered_json::object();
  out["url"] = config.url;
  out["anon_key"] = config.anon_key;
}

std::string config_json(const SyncConfig& config) {
  std::string out = "{\"url\":";
  append_json_string(out, config.url);
  out += ",\"anon_key\":";
  append_json_string(out, config.anon_key);
  out += '}';
  return out;
}

std::string session_json(const SyncSession& session) {
  std::string out = "{\"access_token\":";
  append_json_string(out, session.access_token);
  out += ",\"refresh_token\":";
  append_json_string(out, session.refresh_token);
  out += ",\"user_id\":";
  append_json_string(out, session.user_id);
  out += ",\"email\":";
  append_json_string(out, session.email);
  out += ",\"expires_at\":";
  out += std::to_string(session.expires_at);
  out += '}';
  return out;
}

std::expected<SyncConfig, std::string> read_config_json(std::string_view text) {
  return read_json(text, "struct SyncConfig", kConfigFields);
}

std::expected<SyncSession, std::string> read_session_json(std::string_view text) {
  return read_json(text, "struct SyncSession", kSessionFields);
}

SyncResult<std::optional<SyncConfig>> load_config(keychain::CredentialStore& store) {
  return load_entry<SyncConfig>(store, kConfigAccount, read_config_json);
}

SyncResult<void> save_config(keychain::CredentialStore& store, const SyncConfig& config) {
  return save_entry(store, kConfigAccount, config_json(config));
}

SyncResult<std::optional<SyncSession>> load_session(keychain::CredentialStore& store) {
  return load_entry<SyncSession>(store, kSessionAccount, read_session_json);
}

SyncResult<void> save_session(keychain::CredentialStore& store, const SyncSession& session) {
  return save_entry(store, kSessionAccount, session_json(session));
}

// Removes the session entry only. The backend settings stay, so the next sign-in needs no new
// sync_save_config.
SyncResult<void> clear_session(keychain::CredentialStore& store) {
  auto removed = store.remove(kCloudService, kSessionAccount);
  if (!removed) return std::unexpected(SyncError::store(removed.error().message));
  return {};
}

SyncResult<void> sync_save_config(keychain::CredentialStore& store, std::string_view url, std::string_view anon_key) {
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return save_config(store, SyncConfig{std::string(url), std::string(anon_key)});
}

// 1999 ms gives 1. session_from adds expires_in to this value, so both have to be in seconds.
std::int64_t chrono_like_now(Env& env) {
  return env.now_ms() / 1000;
}

}  // namespace quorvel::sync
