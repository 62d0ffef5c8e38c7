/*
 * Sends one JSON POST through the client's environment and turns a failed exchange into a line of
 * text for the user. post_json checks the scheme before it builds the request and takes the time
 * and size limits and the stop token from the HttpClient. The status of a reply is not looked at
 * here: an answer with an error status is still a value, and the caller has to judge it.
 */
#include "sync/http_exchange.hpp"

#include <fmt/format.h>

namespace quorvel::sync {
namespace {

bool starts_with_web_scheme(std::string_view url) {
  auto lowered = [&](std::size_t n) {
    std::string out(url.substr(0, n));
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  return lowered(7) == "http://" || lowered(8) == "https://";
}

}  // namespace

// No slash is inserted, so the path must bring its own: "base//" and "/api/vault" give
// "base/api/vault".
std::string endpoint(std::string_view base_url, std::string_view path) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return fmt::format("{}{}", base_url, path);
}

std::expected<HttpReply, std::string> post_json(const HttpClient& client, const std::string& url, std::string body,
                                                std::vector<HttpHeader> headers) {
  if (!starts_with_web_scheme(url)) return std::unexpected("builder error: not an http or https address");
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = std::move(headers);
  // Appended without a search for the same name, so a caller that passes User-Agent or
  // Content-Type itself puts it in the list twice.
  request.headers.emplace_back("User-Agent", std::string(kUserAgent));
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = std::move(body);
  request.connect_timeout = client.connect_timeout;
  request.timeout = client.timeout;
  request.max_reply_bytes = client.max_reply_bytes;
  request.max_redirects = kMaxRedirects;
  auto reply = client.env.http(request, client.stop);
  if (reply) return std::move(*reply);
  const HttpError& error = reply.error();
  using Kind = HttpError::Kind;
  switch (error.kind) {
    case Kind::Timeout:
      return std::unexpected(
          fmt::format("timed out after {} ms for url ({})", client.timeout.count(), url));
    case Kind::TooLarge:
      return std::unexpected(
          fmt::format("reply larger than {} bytes for url ({})", client.max_reply_bytes, url));
    case Kind::Redirect:
      return std::unexpected(fmt::format("error following redirect for url ({}): {}", url, error.detail));
    case Kind::Cancelled:
      return std::unexpected(fmt::format("request cancelled for url ({})", url));
    case Kind::RefusedScheme:
    case Kind::RefusedHeader:
      return std::unexpected(fmt::format("builder error for url ({})", url));
    // Leaves the switch for the general text below, which carries the detail.
    case Kind::Transport:
      break;
  }
  return std::unexpected(fmt::format("error sending request for url ({}): {}", url, error.detail));
}

}  // namespace quorvel::sync
