/*
 * Sends an HTTP request through libcurl and follows redirects itself. send() checks the address
 * and headers, then calls send_once() for each hop, deciding from the status and location whether
 * to go on, and refuses a move to another host. Within a hop, libcurl calls on_header, on_body and
 * on_progress, which work on one Transfer: it collects the reply, counts its bytes and carries the
 * stop token. error_of() turns libcurl's result and that state into an HttpError.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace quorvel::net {
namespace {

// Global setup has to come before the first handle and happen once, even when several threads send
// their first request together.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // Only the given text is lower-cased, so the prefix must already be lower case.
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char wanted, char given) { return std::tolower(static_cast<unsigned char>(given)) == wanted; });
}

bool is_web_address(std::string_view url) {
  return starts_with_ignoring_case(url, "http://") || starts_with_ignoring_case(url, "https://");
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// A name with a colon or a space would let the rest of it pass for another header.
bool is_header_name(std::string_view name) {
  return !name.empty() && !has_control_character(name) && name.find_first_of(": ") == std::string_view::npos;
}

// Fewer, larger reads for the replies of many megabytes that a vault can bring.
constexpr long kReceiveBufferBytes = 512L * 1024;

// State of one hop. libcurl gets its address as the user pointer, so it must not move or go away
// while the transfer runs.
struct Transfer {
  CURL* easy = nullptr;
  std::size_t cap = 0;
  std::size_t received = 0;
  bool too_large = false;
  std::stop_token stop;
  HttpReply reply;

  // Header and body bytes count towards the same cap: with a cap of 1000, 300 bytes of headers
  // leave 700 for the body. Reaching the cap exactly is still accepted.
  bool take(std::size_t bytes) {
    received += bytes;
    if (received > cap) too_large = true;
    return !too_large;
  }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  // A count other than the one given makes libcurl abort the transfer; too_large then tells
  // error_of why.
  if (!transfer.take(bytes)) return 0;
  // A large reply grown piece by piece would be copied again at every doubling.
  if (transfer.reply.body.empty()) {
    // Stays negative when the server declares no length. For a gzip reply it is the compressed
    // size, so it is only a first guess and append may still grow the text.
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        static_cast<std::size_t>(length) <= transfer.cap) {
      transfer.reply.body.reserve(static_cast<std::size_t>(length));
    }
  }
  transfer.reply.body.append(data, bytes);
  return bytes;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (!transfer.take(bytes)) return 0;
  std::string_view line(data, bytes);
  // A status line starts the headers of a new response (after "100 Continue", for one).
  if (line.starts_with("HTTP/")) {
    transfer.reply.headers.clear();
    return bytes;
  }
  // The blank line that ends the headers has no colon and is passed over. Splitting at the first
  // one keeps later colons in the value, such as the one before a port.
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  transfer.reply.headers.emplace_back(lower(trimmed(line.substr(0, colon))),
                                      std::string(trimmed(line.substr(colon + 1))));
  return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero answer makes libcurl give up with CURLE_ABORTED_BY_CALLBACK, which becomes
  // Cancelled.
  return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpError error_of(CURLcode code, const Transfer& transfer, const char* detail) {
  using Kind = HttpError::Kind;
  // Tested first because a callback that stops at the cap reaches here as a plain write error.
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) return {Kind::TooLarge, {}};
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {Kind::Timeout, {}};
    case CURLE_ABORTED_BY_CALLBACK:
      return {Kind::Cancelled, {}};
    case CURLE_UNSUPPORTED_PROTOCOL:
      return {Kind::RefusedScheme, {}};
    default:
      return {Kind::Transport, *detail != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code))};
  }
}

}  // namespace

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The lower-cased host of an address, or none when it does not parse.
std::optional<std::string> host_of(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* host = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return std::nullopt;
  std::string out = lower(host);
  curl_free(host);
  return out;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request and its reply, without following redirects.
std::expected<HttpReply, HttpError> send_once(const HttpRequest& request, const std::stop_token& stop,
                                              std::string* redirect_to) {
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpError{HttpError::Kind::Transport, "cannot start a transfer"});
  CURL* e = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    // "Name;" is how libcurl is told to send a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer == nullptr) return std::unexpected(HttpError{HttpError::Kind::Transport, "out of memory"});
    (void)headers.release();
    // Appending to a non-empty list returns the same head, so without the release above this reset
    // would free the list it is meant to keep.
    headers.reset(longer);
  }

  Transfer transfer;
  transfer.easy = e;
  transfer.cap = request.max_reply_bytes;
  transfer.stop = stop;
  char detail[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Left to send(), which checks where each redirect leads before going there.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  // The time limits apply to one hop; the next one starts them afresh.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Stops a reply whose declared length is too large before its body arrives; take() covers
  // undeclared lengths and the size after decompression.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_reply_bytes));
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  // Without this libcurl does not call on_progress, and a stop request would go unnoticed during
  // the transfer.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  if (request.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // An explicit size lets the body contain NUL bytes. libcurl keeps the pointer below rather
    // than a copy, so the body must outlive the transfer.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
  }

  const CURLcode code = curl_easy_perform(e);
  // Concerns the transfer alone: a 404 or 500 counts as success here and is returned with its
  // status.
  if (code != CURLE_OK) return std::unexpected(error_of(code, transfer, detail));
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
  if (redirect_to != nullptr) {
    // Made absolute by libcurl and owned by the handle, hence the copy before the handle is
    // cleaned up.
    char* location = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr) {
      *redirect_to = location;
    }
  }
  return std::move(transfer.reply);
}

}  // namespace

std::expected<HttpReply, HttpError> send(const HttpRequest& request, std::stop_token stop) {
  if (!is_web_address(request.url)) return std::unexpected(HttpError{HttpError::Kind::RefusedScheme, {}});
  for (const auto& [name, value] : request.headers) {
    if (!is_header_name(name) || has_control_character(value)) {
      return std::unexpected(HttpError{HttpError::Kind::RefusedHeader, {}});
    }
  }
  if (stop.stop_requested()) return std::unexpected(HttpError{HttpError::Kind::Cancelled, {}});

  HttpRequest current = request;
  const auto first_host = host_of(request.url);
  for (int hop = 0;; ++hop) {
    std::string location;
    auto reply = send_once(current, stop, request.max_redirects > 0 ? &location : nullptr);
    // With redirects turned off, or with no location to go to, the redirect itself is the caller's
    // reply.
    if (!reply || request.max_redirects == 0 || !is_redirect(reply->status) || location.empty()) return reply;
    // With max_redirects at 2, the redirects from hops 0 and 1 are followed and one from hop 2
    // fails, so at most three requests go out.
    if (hop >= request.max_redirects) {
      return std::unexpected(HttpError{HttpError::Kind::Redirect, "too many redirects"});
    }
    // A request may carry credentials in its body or headers: it goes only where it was sent.
    if (!is_web_address(location)) {
      return std::unexpected(HttpError{HttpError::Kind::Redirect, "not an http or https address"});
    }
    if (!first_host || host_of(location) != first_host) {
      return std::unexpected(HttpError{HttpError::Kind::Redirect, "to another host"});
    }
    current.url = std::move(location);
    // A POST answered by 302 goes on as a GET without body or content type; 307 and 308 repeat
    // method and body unchanged.
    if (reply->status == 303 || ((reply->status == 301 || reply->status == 302) && current.method == "POST")) {
      current.method = "GET";
      current.body.clear();
      std::erase_if(current.headers, [](const HttpHeader& h) { return lower(h.first) == "content-type"; });
    }
  }
}

}  // namespace quorvel::net
