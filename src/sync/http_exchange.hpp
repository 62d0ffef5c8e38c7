#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/env.hpp"

namespace quorvel::sync {

// Bounds of every request the synchronisation sends. A service that accepts a connection and
// never answers ends the run after the total time-out; a reply beyond the cap is an error.
inline constexpr std::chrono::milliseconds kConnectTimeout{10'000};
inline constexpr std::chrono::milliseconds kRequestTimeout{120'000};
inline constexpr std::size_t kMaxReplyBytes = 128 * 1024 * 1024;
inline constexpr int kMaxRedirects = 5;

// Sent with every request, to the web service and the account-sync backend alike.
inline constexpr std::string_view kUserAgent = "quorvel-desktop/0.1";

// How one run reaches the network. Tests shorten the bounds.
struct HttpClient {
  Env& env;
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds timeout = kRequestTimeout;
  std::size_t max_reply_bytes = kMaxReplyBytes;
  std::stop_token stop = {};
};

// POSTs a JSON body with the user agent and the given extra headers. The error is a description
// of the transport failure that names the address, without the "http: " label.
std::expected<HttpReply, std::string> post_json(const HttpClient& client, const std::string& url,
                                                std::string body, std::vector<HttpHeader> headers = {});

// The base address with every trailing "/" removed, followed by the path.
std::string endpoint(std::string_view base_url, std::string_view path);

}  // namespace quorvel::sync
