/*
 * Exercises send against a real HTTP server on the loopback address, covering replies, size caps,
 * timeouts, cancellation, refused addresses and headers, proxies and redirects. Tests build a
 * request with small helpers, send it, and judge either the reply or the kind of error. Handlers
 * run on the server's threads and share a request count, a release flag and the recorded proxy
 * details with the test thread under one mutex. A single condition variable wakes both tests
 * awaiting a request and handlers awaiting release.
 */
#include "net/http_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace quorvel::net {
namespace {

using namespace std::chrono_literals;
using Kind = HttpError::Kind;

// "hello gzip, " twenty times, gzip-compressed.
constexpr char kGzipped[] =
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcb\x48\xcd\xc9\xc9\x57\x48\xaf\xca\x2c\xd0\x51\xc8\x18\x01\x6c"
    "\x00\xfb\x25\x70\x50\xf0\x00\x00\x00";

HttpRequest to(std::string url, std::string method = "GET") {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  return request;
}

// The request is taken by value, so a named request passed in stays unchanged and calls can be
// nested around to().
template <class Change>
HttpRequest with(HttpRequest request, Change change) {
  change(request);
  return request;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A real HTTP server on a free loopback port. Handlers at /hold wait until the test releases
// them (or ten seconds pass), so slow and cancelled exchanges can be made on purpose.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Proxies come from the environment; these tests talk to the loopback server directly.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    // The reply joins method, token and body with single spaces. A request without X-Token
    // therefore leaves two spaces in a row, as in "POST  payload".
    server_.Post("/echo", [&](const httplib::Request& request, httplib::Response& response) {
      count_request();
      response.status = 201;
      response.set_header("X-Reply", "yes");
      response.set_content(request.method + " " + request.get_header_value("X-Token") + " " + request.body,
                           "text/plain");
    });
    server_.Get("/gzip", [&](const httplib::Request&, httplib::Response& response) {
      count_request();
      response.set_header("Content-Encoding", "gzip");
      // The data contains zero bytes, so its length must be given; the minus one drops the
      // terminator that the literal adds.
      response.set_content(std::string(kGzipped, sizeof kGzipped - 1), "application/octet-stream");
    });
    server_.Get("/big", [&](const httplib::Request&, httplib::Response& response) {
      count_request();
      response.set_content(std::string(100'000, 'x'), "application/octet-stream");
    });
    server_.Get("/big-chunked", [&](const httplib::Request&, httplib::Response& response) {
      count_request();
      response.set_chunked_content_provider("application/octet-stream",
                                            [](std::size_t offset, httplib::DataSink& sink) {
                                              // The provider is called again with the number of
                                              // bytes written so far. Ten chunks of 10'000 bytes
                                              // bring the offset to 100'000, and the next call
                                              // ends the body.
                                              if (offset >= 100'000) {
                                                sink.done();
                                                return true;
                                              }
                                              const std::string chunk(10'000, 'y');
                                              return sink.write(chunk.data(), chunk.size());
                                            });
    });
    server_.Get("/hold", [&](const httplib::Request&, httplib::Response& response) {
      // Counting comes first for two reasons: a test can then tell that the exchange is under way,
      // and count_request takes the same non-recursive mutex, so calling it with the lock held
      // would deadlock.
      count_request();
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 10s, [&] { return released_; });
      response.set_content("late", "text/plain");
    });
    server_.Post("/moved", [&](const httplib::Request&, httplib::Response& response) {
      // Status 307 requires the method and body to be kept, so a followed redirect arrives at
      // /echo as the same POST.
      response.status = 307;
      response.set_header("Location", "/echo");
    });
    server_.Post("/elsewhere", [&](const httplib::Request&, httplib::Response& response) {
      response.status = 307;
      // This leads back to the same server and port under another host name, so only the name
      // differs. port_ is read when the request arrives, which is why the route can be registered
      // before the port is known.
      response.set_header("Location", "http://localhost:" + std::to_string(port_) + "/echo");
    });
    server_.Post("/to-file", [&](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "file:///etc/passwd");
    });
    // As a proxy the server is asked for the whole address, so the path it sees is the address.
    server_.Get(R"(.*/via-proxy)", [&](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      proxied_host_ = request.get_header_value("Host");
      proxied_path_ = request.path;
      response.set_content("proxied", "text/plain");
    });
    // Binding on the test thread makes the port known before any URL is built; only the accept
    // loop moves to the listener thread.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    listener_ = std::thread([&] { server_.listen_after_bind(); });
  }

  void TearDown() override {
    // A handler may still be waiting in /hold. Releasing it first lets the server finish at once
    // instead of after the ten-second limit.
    release();
    server_.stop();
    // If binding failed, SetUp returned before starting the thread, and joining it would throw.
    if (listener_.joinable()) listener_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void count_request() {
    std::lock_guard lock(mutex_);
    ++requests_;
    changed_.notify_all();
  }
  int requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  bool wait_for_requests(int count) {
    std::unique_lock lock(mutex_);
    // The predicate is tested under the lock before waiting, so a request that came in earlier is
    // not missed. The result is false if the count isn't reached within ten seconds.
    return changed_.wait_for(lock, 10s, [&] { return requests_ >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    // The flag is never reset, so later /hold requests in the same test are answered at once.
    released_ = true;
    changed_.notify_all();
  }

  httplib::Server server_;
  // Written before the listener thread starts and not changed afterwards, so handlers may read it
  // without the mutex.
  int port_ = 0;
  std::thread listener_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int requests_ = 0;
  bool released_ = false;
  std::string proxied_host_;
  std::string proxied_path_;
};

TEST_F(HttpClientTest, SendsMethodHeadersAndBodyAndReadsStatusHeadersAndBody) {
  auto request = with(to(url("/echo"), "POST"), [](auto& r) {
    r.headers = {{"X-Token", "abc"}};
    r.body = "payload";
  });
  auto reply = send(request);
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, "POST abc payload");
  // The server sends X-Reply, but the lookup uses lower case: reply header names are expected to
  // arrive lowercased.
  const auto header = std::find_if(reply->headers.begin(), reply->headers.end(),
                                   [](const HttpHeader& h) { return h.first == "x-reply"; });
  ASSERT_NE(header, reply->headers.end());
  EXPECT_EQ(header->second, "yes");
}

TEST_F(HttpClientTest, AcceptsGzipAndCapsTheDecompressedSize) {
  auto reply = send(to(url("/gzip")));
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->body, repeated("hello gzip, ", 20));

  // 35 bytes travel, 240 arrive: the cap is on what the caller would hold.
  auto capped = send(with(to(url("/gzip")), [](auto& r) { r.max_reply_bytes = 100; }));
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().kind, Kind::TooLarge);
}

TEST_F(HttpClientTest, RefusesRepliesOverTheCapWithOrWithoutALengthGivenFirst) {
  // /big announces its length, so it could be refused from the headers alone. The chunked reply
  // gives none, so its size shows only while the body is arriving.
  for (const char* path : {"/big", "/big-chunked"}) {
    auto reply = send(with(to(url(path)), [](auto& r) { r.max_reply_bytes = 10'000; }));
    ASSERT_FALSE(reply) << path;
    EXPECT_EQ(reply.error().kind, Kind::TooLarge) << path;
    EXPECT_EQ(reply.error().message(), "http: the reply is too large");
  }
  auto whole = send(with(to(url("/big")), [](auto& r) { r.max_reply_bytes = 200'000; }));
  ASSERT_TRUE(whole) << whole.error().message();
  EXPECT_EQ(whole->body.size(), 100'000u);
}

TEST_F(HttpClientTest, GivesUpAfterTheOverallTimeout) {
  const auto started = std::chrono::steady_clock::now();
  auto reply = send(with(to(url("/hold")), [](auto& r) { r.timeout = 300ms; }));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, Kind::Timeout);
  EXPECT_EQ(reply.error().message(), "http: timed out");
  // The bound lies below the ten seconds /hold waits, so an exchange that ended only because the
  // handler gave up would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

TEST_F(HttpClientTest, RefusesEveryAddressButHttpAndHttpsBeforeSending) {
  // The last three show that the scheme must be present and matched whole, with no trimming: an
  // empty address, a leading blank and "httpx" are all refused.
  const std::vector<std::string> refused = {
      "file:///etc/passwd", "ftp://127.0.0.1:" + std::to_string(port_) + "/", "gopher://127.0.0.1/",
      "127.0.0.1:" + std::to_string(port_) + "/echo", "", " http://127.0.0.1/", "httpx://127.0.0.1/",
  };
  for (const auto& address : refused) {
    auto reply = send(to(address));
    ASSERT_FALSE(reply) << address;
    EXPECT_EQ(reply.error().kind, Kind::RefusedScheme) << address;
  }
  EXPECT_EQ(requests(), 0);
  // The scheme is compared without regard to case.
  auto upper = send(to("HTTP://127.0.0.1:" + std::to_string(port_) + "/echo", "POST"));
  ASSERT_TRUE(upper) << upper.error().message();
  EXPECT_EQ(upper->status, 201);
}

TEST_F(HttpClientTest, RefusesHeadersThatCouldSmuggleAnotherHeader) {
  // The split literal matters: written together, "\02" would be read as one octal escape instead
  // of a NUL followed by the digit 2. Tab and DEL are refused in values as well as line breaks,
  // and names may be neither empty nor contain a colon or a space.
  const std::vector<HttpHeader> refused = {
      {"X-A", "1\r\nX-Injected: 1"}, {"X-A", "1\nX-Injected: 1"}, {"X-A", std::string("1\0" "2", 3)},
      {"X-A", "tab\there"},          {"X-A", "del\x7f"},           {"X-A\r\nX-Injected", "1"},
      {"Host: evil.example", "x"},   {"", "empty name"},          {"X A", "space in name"},
  };
  for (const auto& header : refused) {
    // A valid header comes first, so one bad header must refuse the entire request.
    auto reply = send(with(to(url("/echo"), "POST"), [&](auto& r) { r.headers = {{"X-Token", "ok"}, header}; }));
    ASSERT_FALSE(reply) << header.first;
    EXPECT_EQ(reply.error().kind, Kind::RefusedHeader) << header.first;
  }
  EXPECT_EQ(requests(), 0);
  auto empty_value = send(with(to(url("/echo"), "POST"), [](auto& r) { r.headers = {{"X-Token", ""}}; }));
  ASSERT_TRUE(empty_value) << empty_value.error().message();
  EXPECT_EQ(empty_value->body, "POST  ");
}

TEST_F(HttpClientTest, AStopRequestEndsAWaitingExchange) {
  std::stop_source stop;
  // The async policy forces a separate thread. A deferred call would not start until its result
  // was asked for, and the wait for the request below would time out.
  auto pending = std::async(std::launch::async, [&] {
    return send(with(to(url("/hold")), [](auto& r) { r.timeout = 30s; }), stop.get_token());
  });
  // Stopping before the request has arrived could exercise the already-stopped path instead of
  // ending a waiting exchange.
  ASSERT_TRUE(wait_for_requests(1));
  const auto asked = std::chrono::steady_clock::now();
  stop.request_stop();
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  auto reply = pending.get();
  ASSERT_FALSE(reply);
  // With a 30-second timeout and a handler that holds for ten, neither of those can account for an
  // end within eight seconds.
  EXPECT_EQ(reply.error().kind, Kind::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 8s);

  // Already stopped: nothing is sent.
  auto never = send(to(url("/echo"), "POST"), stop.get_token());
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().kind, Kind::Cancelled);
  // The one request counted is the earlier /hold.
  EXPECT_EQ(requests(), 1);
}

TEST_F(HttpClientTest, TakesTheProxyFromTheEnvironment) {
  // The loopback server plays the proxy: a request for another host arrives at it, naming that host.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(port_)).c_str(), 1);
  // Either variable could exempt the host from proxying.
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  // The .invalid domain is reserved and does not resolve, so an answer has to come through the
  // proxy.
  auto reply = send(to("http://quorvel-proxy-test.invalid/via-proxy"));
  // Cleared before the assertions, because a failing ASSERT returns early and would leave the
  // proxy set for the rest of the process.
  unsetenv("http_proxy");
  ASSERT_TRUE(reply) << reply.error().message();
  EXPECT_EQ(reply->body, "proxied");
  std::lock_guard lock(mutex_);
  EXPECT_EQ(proxied_host_, "quorvel-proxy-test.invalid");
  EXPECT_EQ(proxied_path_, "http://quorvel-proxy-test.invalid/via-proxy");
}

}  // namespace
}  // namespace quorvel::net

namespace quorvel::net {
namespace {

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyToTheSameHostWhenAllowed) {
  auto request = with(to(url("/moved"), "POST"), [](auto& r) { r.body = "payload"; });
  auto not_followed = send(request);
  ASSERT_TRUE(not_followed);
  // With max_redirects left at its default, the redirect comes back as an ordinary reply, not as
  // an error.
  EXPECT_EQ(not_followed->status, 307);

  request.max_redirects = 3;
  auto followed = send(request);
  ASSERT_TRUE(followed) << followed.error().message();
  EXPECT_EQ(followed->status, 201);
  EXPECT_EQ(followed->body, "POST  payload");

  for (const char* path : {"/elsewhere", "/to-file"}) {
    SCOPED_TRACE(path);
    auto refused = send(with(to(url(path), "POST"), [](auto& r) { r.max_redirects = 3; }));
    ASSERT_FALSE(refused);
    // Once following is allowed, a forbidden target is an error and the redirect reply itself is
    // not returned. One target changes the host, the other the scheme.
    EXPECT_EQ(refused.error().kind, Kind::Redirect);
  }
}

}  // namespace
}  // namespace quorvel::net
