/*
 * Runs the pull and push requests against the web vault's endpoint. Both start from request_head,
 * which signs a new authentication record with the current time, then add their own members, close
 * the object and go through exchange. There a transport failure becomes Http and a status outside
 * 200 to 299 becomes Api, so the callers further up see a body only from a successful reply.
 */
#include "sync/web/exchange.hpp"

#include "common/text.hpp"
#include "sync/web/constants.hpp"
#include "sync/json_write.hpp"
#include "sync/web/records.hpp"

namespace quorvel::sync {
namespace {

bool is_success(long status) { return status >= 200 && status <= 299; }

std::expected<HttpReply, WebSyncError> exchange(const HttpClient& client, std::string_view base_url,
                                                std::string body) {
  auto reply = post_json(client, endpoint(base_url, kVaultEndpoint), std::move(body));
  if (!reply) return std::unexpected(WebSyncError::http(reply.error()));
  if (!is_success(reply->status)) {
    // The service's text reaches the user; bytes that are no UTF-8 must not break the reply.
    return std::unexpected(WebSyncError::api(reply->status, utf8_lossy(reply->body)));
  }
  return std::move(*reply);
}

// Leaves the object open: the caller appends further members, each with its leading comma, and
// then the closing brace. A pull adds the brace alone.
std::string request_head(std::string_view action, const DerivedKeys& keys, std::int64_t now) {
  std::string body = "{\"action\":";
  append_json_string(body, action);
  body += ",\"auth\":";
  body += auth_payload_json(build_auth_payload(keys, now));
  return body;
}

}  // namespace

std::expected<std::string, WebSyncError> fetch_pull_reply(const HttpClient& client, std::string_view base_url,
                                                          const DerivedKeys& keys) {
  std::string body = request_head("pull", keys, client.env.now_ms());
  body += '}';
  auto reply = exchange(client, base_url, std::move(body));
  if (!reply) return std::unexpected(reply.error());
  return std::move(reply->body);
}

std::expected<std::optional<std::string>, WebSyncError> vault_text_of(std::string pull_reply) {
  auto vault = read_pull_response(std::move(pull_reply));
  // A successful reply that cannot be read is reported as Http, not Json, and the error of
  // read_pull_response is dropped.
  if (!vault) return std::unexpected(WebSyncError::http("error decoding response body"));
  return std::move(*vault);
}

std::expected<std::optional<std::string>, WebSyncError> pull_vault_blob(const HttpClient& client,
                                                                       std::string_view base_url,
                                                                       const DerivedKeys& keys) {
  auto reply = fetch_pull_reply(client, base_url, keys);
  if (!reply) return std::unexpected(reply.error());
  return vault_text_of(std::move(*reply));
}

std::expected<void, WebSyncError> push_vault_blob(const HttpClient& client, std::string_view base_url,
                                                  const DerivedKeys& keys, std::string_view vault) {
  std::string body = request_head("push", keys, client.env.now_ms());
  body += ",\"vault\":";
  // The vault is JSON text but travels as a string inside the request, so its quotes are escaped:
  // {"a":1} goes out as "{\"a\":1}".
  append_json_string(body, vault);
  body += ",\"solanaAddress\":";
  // The address of the wallet key, whereas walletAddress inside auth is the address of the vault
  // key that made the signature.
  append_json_string(body, keys.wallet_address);
  body += '}';
  auto reply = exchange(client, base_url, std::move(body));
  if (!reply) return std::unexpected(reply.error());
  return {};
}

}  // namespace quorvel::sync
