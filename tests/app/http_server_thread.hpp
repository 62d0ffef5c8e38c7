#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace quorvel::test {

// A cpp-httplib server listening on its own thread on a free loopback port. The library's stop()
// does nothing until the listening loop has begun, and then join() would wait for ever; so users
// wait for running() first, and the destructor repeats stop() until the loop has ended, within a
// bound.
class HttpServerThread {
 public:
  explicit HttpServerThread(httplib::Server& server) : server_(server) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return;
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      finished_ = true;
    });
  }
  HttpServerThread(const HttpServerThread&) = delete;
  HttpServerThread& operator=(const HttpServerThread&) = delete;

  ~HttpServerThread() {
    if (!thread_.joinable()) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!finished_) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::fputs("HttpServerThread: the listening thread did not end within 30 s of stop()\n", stderr);
        std::abort();
      }
      server_.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread_.join();
  }

  int port() const { return port_; }

  bool wait_until_running(std::chrono::milliseconds limit) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!server_.is_running() && !finished_) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return server_.is_running();
  }

 private:
  httplib::Server& server_;
  int port_ = -1;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace quorvel::test
