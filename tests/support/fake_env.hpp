#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/env.hpp"

namespace quorvel::test {

// An Env that tests drive by hand: a clock that moves only when told, an opener that records its
// targets, HTTP replies given in advance, and folder watches that fire when the test says so.
// Temporary folders are real.
class FakeEnv final : public Env {
 public:
  std::int64_t now_ms() override {
    std::lock_guard lock(mutex_);
    return clock_ms_;
  }
  void set_clock(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    clock_ms_ = ms;
  }
  void advance(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    clock_ms_ += ms;
  }

  std::expected<void, std::string> open(const std::string& target) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(target);
    if (open_error_) return std::unexpected(*open_error_);
    return {};
  }
  // Every later open fails with this text, the way a missing opener program does.
  void fail_opens_with(std::string text) {
    std::lock_guard lock(mutex_);
    open_error_ = std::move(text);
  }
  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  // Replies are handed out in the order given; a request with none left fails as a transport error.
  void script_http(std::expected<HttpReply, HttpError> reply) {
    std::lock_guard lock(mutex_);
    http_replies_.push_back(std::move(reply));
  }
  std::expected<HttpReply, HttpError> http(const HttpRequest& request, std::stop_token stop) override {
    std::lock_guard lock(mutex_);
    http_requests_.push_back(request);
    if (stop.stop_requested()) return std::unexpected(HttpError{HttpError::Kind::Cancelled, {}});
    if (http_replies_.empty()) return std::unexpected(HttpError{HttpError::Kind::Transport, "no scripted reply"});
    auto reply = std::move(http_replies_.front());
    http_replies_.pop_front();
    return reply;
  }
  std::vector<HttpRequest> http_requests() {
    std::lock_guard lock(mutex_);
    return http_requests_;
  }

  std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path& folder,
                                                                       FolderChangeHandler on_change) override {
    std::lock_guard lock(mutex_);
    if (watch_error_) return std::unexpected(*watch_error_);
    auto watch = std::make_unique<Watch>(*this, folder, std::move(on_change));
    watches_.push_back(watch.get());
    return watch;
  }
  void fail_watches_with(std::string text) {
    std::lock_guard lock(mutex_);
    watch_error_ = std::move(text);
  }
  // Calls the handler of every live watch of `folder`, on the caller's thread; false when none.
  bool fire(const std::filesystem::path& folder, const FolderChange& change) {
    std::vector<FolderChangeHandler> handlers;
    {
      std::lock_guard lock(mutex_);
      for (Watch* watch : watches_) {
        if (watch->folder == folder) handlers.push_back(watch->on_change);
      }
    }
    for (auto& handler : handlers) handler(change);
    return !handlers.empty();
  }

  std::expected<PrivateDir, std::string> private_dir(const std::string& prefix) override {
    return PrivateDir::create(prefix);
  }

 private:
  struct Watch final : FolderWatch {
    Watch(FakeEnv& owner_env, std::filesystem::path watched, FolderChangeHandler handler)
        : owner(owner_env), folder(std::move(watched)), on_change(std::move(handler)) {}
    ~Watch() override {
      std::lock_guard lock(owner.mutex_);
      std::erase(owner.watches_, this);
    }
    FakeEnv& owner;
    std::filesystem::path folder;
    FolderChangeHandler on_change;
  };

  std::mutex mutex_;
  std::int64_t clock_ms_ = 1'700'000'000'000;
  std::vector<std::string> opened_;
  std::optional<std::string> open_error_;
  std::deque<std::expected<HttpReply, HttpError>> http_replies_;
  std::vector<HttpRequest> http_requests_;
  std::optional<std::string> watch_error_;
  std::vector<Watch*> watches_;
};

}  // namespace quorvel::test
