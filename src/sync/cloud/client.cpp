/*
 * Talks to the account backend over HTTP: it builds headers and JSON bodies, sends them through
 * the environment and turns replies into sessions, rows or a SyncError. The four requests pass
 * through cloud_request, which reports transport failures, and then successful, which rejects a
 * status outside 200 to 299, so the parsing after them sees accepted replies only. Sign-in and
 * sign-up read the reply through the field tables into an AuthResponse, from which session_from
 * makes the session to store.
 */
#include "sync/cloud/client.hpp"

#include <fmt/format.h>

#include <array>
#include <cctype>

#include "common/text.hpp"
#include "common/json_tree.hpp"
#include "sync/record_reader.hpp"
#include "sync/json_write.hpp"

namespace quorvel::sync {
namespace {

using record::Field;
using json::Value;

constexpr std::string_view kDecodeFailure = "error decoding response body";
constexpr std::string_view kAwaitsConfirmation = "signup ok but email confirmation required — confirm and sign in";

struct AuthUser {
  std::string id;
  std::optional<std::string> email;
};

struct AuthResponse {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;
  AuthUser user;
};

// The email is optional in the record because a reply may leave it out; session_from then uses the
// address the caller gave.
constexpr std::array<Field<AuthUser>, 2> kUserFields = {{
    {"id", true, [](const Value& v, AuthUser& r) { return record::read_text(v, r.id); }},
    {"email", false, [](const Value& v, AuthUser& r) { return record::read_optional_text(v, r.email); }},
}};

// The user member is a record of its own: its reader runs kUserFields on the nested value and
// returns a failure as that of the outer field, so an unreadable user makes the whole response
// unreadable.
constexpr std::array<Field<AuthResponse>, 4> kAuthFields = {{
    {"access_token", true, [](const Value& v, AuthResponse& r) { return record::read_text(v, r.access_token); }},
    {"refresh_token", true,
     [](const Value& v, AuthResponse& r) { return record::read_text(v, r.refresh_token); }},
    {"expires_in", true, [](const Value& v, AuthResponse& r) { return record::read_i64(v, r.expires_in); }},
    {"user", true,
     [](const Value& v, AuthResponse& r) -> record::Failure {
       auto user = record::read_record<record::Positional::ThroughLastRequired>(v, "struct AuthUser", kUserFields);
       if (!user) return user.error();
       r.user = std::move(*user);
       return {};
     }},
}};

bool is_web_address(std::string_view url) {
  auto starts = [&](std::string_view scheme) {
    // Keeps url[i] in range when the address is shorter than the scheme.
    if (url.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

// A horizontal tab and bytes above 127 pass; every other control character would end the header.
bool header_value_ok(std::string_view value) {
  for (char c : value) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the test for
    // values below 32; the cast keeps it at 195.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\t') || byte == 127) return false;
  }
  return true;
}

// A generic value the way a map keeps it: of a key given twice, the last occurrence stays.
void keep_last_members(Value& value) {
  // Array elements and object members both sit in items, so this reaches every nested object
  // before the current level is rebuilt.
  for (auto& item : value.items) keep_last_members(item);
  if (value.kind != Value::Kind::Object) return;
  std::vector<std::string> keys;
  std::vector<Value> items;
  for (std::size_t m = 0; m < value.keys.size(); ++m) {
    std::size_t at = 0;
    while (at < keys.size() && keys[at] != value.keys[m]) ++at;
    if (at < keys.size()) {
      // A repeated key keeps the position of its first occurrence and takes the value of its last:
      // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
      items[at] = std::move(value.items[m]);
    } else {
      keys.push_back(std::move(value.keys[m]));
      items.push_back(std::move(value.items[m]));
    }
  }
  value.keys = std::move(keys);
  value.items = std::move(items);
}

// Turns the relative lifetime into an absolute stamp: with the clock at 1000 seconds and
// expires_in 3600, expires_at is 4600. The response is taken by value so that its strings can be
// moved into the session.
SyncSession session_from(AuthResponse response, const std::string& email, Env& env) {
  SyncSession session;
  session.access_token = std::move(response.access_token);
  session.refresh_token = std::move(response.refresh_token);
  session.user_id = std::move(response.user.id);
  session.email = response.user.email ? std::move(*response.user.email) : email;
  std::int64_t expires_at = 0;
  // A lifetime beyond the range only ever makes the stored stamp saturate.
  if (__builtin_add_overflow(chrono_like_now(env), response.expires_in, &expires_at)) {
    // A sum can overflow upward only with a positive lifetime and downward only with a negative
    // one, so the sign alone picks the bound.
    expires_at = response.expires_in > 0 ? INT64_MAX : INT64_MIN;
  }
  session.expires_at = expires_at;
  return session;
}

std::string credentials_body(const std::string& email, const std::string& password) {
  std::string body = "{\"email\":";
  append_json_string(body, email);
  body += ",\"password\":";
  append_json_string(body, password);
  body += '}';
  return body;
}

// Sends the credentials without an access token, which makes headers put the anon key in the
// bearer header.
SyncResult<HttpReply> auth_request(const Supabase& backend, std::string_view path, const std::string& email,
                                   const std::string& password) {
  std::string body = credentials_body(email, password);
  auto reply = cloud_request(backend, "POST", path, backend.headers(std::nullopt), body);
  // cloud_request works on a copy of its own, so this buffer has to be overwritten separately, and
  // only after the call has returned.
  std::fill(body.begin(), body.end(), '\0');
  return reply;
}

}  // namespace

std::string reply_text(const std::string& body) { return utf8_lossy(body); }

std::string update_rows_json(const std::vector<UpdateRow>& rows) {
  std::string out = "[";
  for (const UpdateRow& row : rows) {
    // Until the first row is written, out holds just "[", so a size above 1 means that a row
    // precedes this one. An empty list gives "[]".
    if (out.size() > 1) out += ',';
    out += "{\"id\":";
    append_json_string(out, row.id);
    out += ",\"user_id\":";
    append_json_string(out, row.user_id);
    out += ",\"note_id\":";
    append_json_string(out, row.note_id);
    out += ",\"device_id\":";
    append_json_string(out, row.device_id);
    out += ",\"rev\":";
    out += std::to_string(row.rev);
    out += ",\"ciphertext_b64\":";
    append_json_string(out, row.ciphertext_b64);
    out += ",\"aad\":";
    append_json_string(out, row.aad);
    out += ",\"created_at\":";
    out += std::to_string(row.created_at);
    out += '}';
  }
  out += ']';
  return out;
}

// Consumes the settings: the address and the key are moved out, so callers pass a SyncConfig they
// have no further use for.
Supabase Supabase::from_config(SyncConfig config, HttpClient client) {
  return Supabase{std::move(config.url), std::move(config.anon_key), client};
}

std::vector<HttpHeader> Supabase::headers(const std::optional<std::string>& access_token) const {
  return {
      {"apikey", anon_key},
      {"Authorization", "Bearer " + (access_token ? *access_token : anon_key)},
      {"Content-Type", "application/json"},
  };
}

// Checks the address and the headers, sends, clears the request and then maps a failure to its
// message. The status of a reply is not looked at here; callers that accept only 2xx wrap the call
// in successful.
SyncResult<HttpReply> cloud_request(const Supabase& backend, std::string method, std::string_view path,
                                    std::vector<HttpHeader> headers, std::string body) {
  // Nothing is put between the two parts: sync_save_config strips trailing slashes from the
  // address, and the paths used here begin with one.
  std::string url = backend.url + std::string(path);
  if (!is_web_address(url)) {
    return std::unexpected(SyncError::http(fmt::format("builder error: not an http or https address ({})", url)));
  }
  for (const auto& [name, value] : headers) {
    // The value is a key or a token: the message names only the header.
    if (!header_value_ok(value)) {
      return std::unexpected(SyncError::http(
          fmt::format("builder error: the value of header \"{}\" holds a byte a header may not hold", name)));
    }
  }
  HttpRequest request;
  request.method = std::move(method);
  // Copied rather than moved, because the messages below still name the address.
  request.url = url;
  request.headers = std::move(headers);
  request.body = std::move(body);
  request.connect_timeout = backend.client.connect_timeout;
  request.timeout = backend.client.timeout;
  request.max_reply_bytes = backend.client.max_reply_bytes;
  request.max_redirects = kMaxRedirects;
  auto reply = backend.client.env.http(request, backend.client.stop);
  // The header values hold the key and the token. They and the body are overwritten before the
  // result is examined, so a failed request goes through this step as well.
  for (auto& [name, value] : request.headers) std::fill(value.begin(), value.end(), '\0');
  std::fill(request.body.begin(), request.body.end(), '\0');
  if (reply) return std::move(*reply);
  const HttpError& error = reply.error();
  using Kind = HttpError::Kind;
  switch (error.kind) {
    case Kind::Timeout:
      // The figure is the configured limit, not the time that actually passed.
      return std::unexpected(SyncError::http(
          fmt::format("timed out after {} ms for url ({})", backend.client.timeout.count(), url)));
    case Kind::TooLarge:
      return std::unexpected(SyncError::http(
          fmt::format("reply larger than {} bytes for url ({})", backend.client.max_reply_bytes, url)));
    case Kind::Redirect:
      return std::unexpected(
          SyncError::http(fmt::format("error following redirect for url ({}): {}", url, error.detail)));
    case Kind::Cancelled:
      return std::unexpected(SyncError::http(fmt::format("request cancelled for url ({})", url)));
    case Kind::RefusedScheme:
    case Kind::RefusedHeader:
      return std::unexpected(SyncError::http(fmt::format("builder error for url ({})", url)));
    case Kind::Transport:
      // Leaves the switch for the shared return below, which adds the transport's own description
      // to the address.
      break;
  }
  return std::unexpected(
      SyncError::http(fmt::format("error sending request for url ({}): {}", url, error.detail)));
}

namespace {

// Lets 200 to 299 through, so 204 passes and 300 becomes an Api error with the reply body as its
// detail. A request that failed earlier keeps its own error.
SyncResult<HttpReply> successful(SyncResult<HttpReply> reply) {
  if (!reply) return reply;
  if (reply->status < 200 || reply->status > 299) {
    return std::unexpected(SyncError::api(static_cast<std::uint16_t>(reply->status), reply_text(reply->body)));
  }
  return reply;
}

}  // namespace

// Malformed JSON and a record that does not read give the same fixed text here, without the
// reader's reason. In sign_up the second case is a Json error that does carry the reason.
SyncResult<SyncSession> Supabase::sign_in(const std::string& email, const std::string& password) const {
  auto reply = successful(auth_request(*this, "/auth/v1/token?grant_type=password", email, password));
  if (!reply) return std::unexpected(reply.error());
  auto value = json::parse(reply->body);
  if (!value) return std::unexpected(SyncError::http(std::string(kDecodeFailure)));
  auto response = record::read_record<record::Positional::ThroughLastRequired>(*value, "struct AuthResponse", kAuthFields);
  if (!response) return std::unexpected(SyncError::http(std::string(kDecodeFailure)));
  return session_from(std::move(*response), email, client.env);
}

SyncResult<SyncSession> Supabase::sign_up(const std::string& email, const std::string& password) const {
  auto reply = successful(auth_request(*this, "/auth/v1/signup", email, password));
  if (!reply) return std::unexpected(reply.error());
  auto value = json::parse(reply->body);
  if (!value) return std::unexpected(SyncError::http(std::string(kDecodeFailure)));
  bool has_token = false;
  if (value->kind == Value::Kind::Object) {
    // Only the presence of the key counts, not its value: a null access_token still goes on to the
    // record reader. A reply that is not an object has no keys and ends in the confirmation error.
    for (const auto& key : value->keys) has_token = has_token || key == "access_token";
  }
  // An accepted sign-up that still awaits the e-mail confirmation carries no session.
  if (!has_token) return std::unexpected(SyncError::api(200, std::string(kAwaitsConfirmation)));
  // Repeated keys are folded before the record is read, so the reader meets each key once. sign_in
  // hands over its tree as parsed.
  keep_last_members(*value);
  auto response = record::read_record<record::Positional::ThroughLastRequired>(*value, "struct AuthResponse", kAuthFields);
  if (!response) return std::unexpected(SyncError::json(response.error()));
  return session_from(std::move(*response), email, client.env);
}

SyncResult<void> Supabase::push_updates(const std::string& access_token, const std::vector<UpdateRow>& rows) const {
  if (rows.empty()) return {};
  auto headers_out = headers(access_token);
  // With on_conflict=id this makes the insert an upsert: a row whose id the table already holds is
  // merged instead of refused. sync_push_now depends on that, as it sends the whole readable log
  // on each call. return=minimal asks for no rows back, and the body of a successful reply is not
  // read.
  headers_out.emplace_back("Prefer", "resolution=merge-duplicates,return=minimal");
  auto reply = successful(
      cloud_request(*this, "POST", "/rest/v1/sync_note_updates?on_conflict=id", std::move(headers_out),
                    update_rows_json(rows)));
  if (!reply) return std::unexpected(reply.error());
  return {};
}

SyncResult<std::vector<nlohmann::json>> Supabase::pull_updates(const std::string& access_token,
                                                                std::int64_t since) const {
  // The bound is exclusive: with since 100, a row stamped 100 is left out and one stamped 101 is
  // returned. Rows come oldest first.
  auto reply = successful(cloud_request(
      *this, "GET", fmt::format("/rest/v1/sync_note_updates?created_at=gt.{}&order=created_at.asc", since),
      headers(access_token)));
  if (!reply) return std::unexpected(reply.error());
  // The last argument turns exceptions off, so malformed text yields a discarded value, which the
  // next line tests for.
  auto value = nlohmann::json::parse(reply->body, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return std::unexpected(SyncError::http(std::string(kDecodeFailure)));
  // get_ref reaches the array inside value, so the elements are moved out without copying. It
  // would throw for another type, hence the is_array test before it.
  return std::move(value.get_ref<nlohmann::json::array_t&>());
}

}  // namespace quorvel::sync
