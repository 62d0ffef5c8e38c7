#pragma once

#include <expected>
#include <stop_token>

#include "common/env.hpp"

namespace quorvel::net {

// One HTTP exchange over libcurl. Only http and https addresses are sent; header names and values
// with control characters are refused before anything leaves. Proxies come from the usual
// environment variables (http_proxy, https_proxy, no_proxy); gzip replies are accepted and
// decompressed, and the cap counts the decompressed bytes. Redirects are followed only when the
// request allows them, and only to the same host over http or https. TLS peers are verified. A stop
// request is noticed within about a second, also while nothing arrives.
std::expected<HttpReply, HttpError> send(const HttpRequest& request, std::stop_token stop = {});

}  // namespace quorvel::net
