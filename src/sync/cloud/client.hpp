#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/env.hpp"
#include "sync/cloud/error.hpp"
#include "sync/cloud/settings.hpp"
#include "sync/http_exchange.hpp"

namespace quorvel::sync {

// One sealed update as the backend's table keeps it.
struct UpdateRow {
  std::string id;
  std::string user_id;
  std::string note_id;
  std::string device_id;
  std::int64_t rev = 0;
  std::string ciphertext_b64;
  std::string aad;
  std::int64_t created_at = 0;
};

// The compact JSON array of rows, keys in their fixed order.
std::string update_rows_json(const std::vector<UpdateRow>& rows);

// The REST client of one operation: the stored settings and an HTTP client of its own.
struct Supabase {
  std::string url;
  std::string anon_key;
  HttpClient client;

  static Supabase from_config(SyncConfig config, HttpClient client);

  // "apikey", "Authorization" (the token, else the anon key, as bearer) and "Content-Type".
  std::vector<HttpHeader> headers(const std::optional<std::string>& access_token) const;

  SyncResult<SyncSession> sign_in(const std::string& email, const std::string& password) const;
  SyncResult<SyncSession> sign_up(const std::string& email, const std::string& password) const;
  // An empty list sends nothing.
  SyncResult<void> push_updates(const std::string& access_token, const std::vector<UpdateRow>& rows) const;
  // The elements of the backend's reply, as they came.
  SyncResult<std::vector<nlohmann::json>> pull_updates(const std::string& access_token, std::int64_t since) const;
};

// Sends one request to the backend: the address followed directly by the path. A header value
// holding a byte a header may not hold is refused before anything leaves, without naming it.
SyncResult<HttpReply> cloud_request(const Supabase& backend, std::string method, std::string_view path,
                                    std::vector<HttpHeader> headers, std::string body = {});

// The reply body as text, malformed UTF-8 replaced.
std::string reply_text(const std::string& body);

}  // namespace quorvel::sync
