#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/env.hpp"
#include "common/process.hpp"
#include "common/time.hpp"

namespace quorvel::test {

// An Env that tests drive by hand: a clock that moves only when told, an opener that records its
// targets, HTTP replies given in advance, folder watches that fire when the test says so, stand-ins
// for programs and screen captures given in advance. Temporary folders are real, and so are the
// programs no stand-in was given for.
class FakeEnv final : public Env {
 public:
  // The clock starts at a fixed time and moves only when told. With SystemClock it runs with the
  // system's, moved on by every `advance`, until the test sets it.
  struct SystemClock {};
  FakeEnv() = default;
  explicit FakeEnv(SystemClock) : clock_ms_(std::nullopt) {}

  std::int64_t now_ms() override {
    std::lock_guard lock(mutex_);
    return clock_ms_ ? *clock_ms_ : quorvel::now_ms() + ahead_ms_;
  }
  void set_clock(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    clock_ms_ = ms;
  }
  void advance(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    (clock_ms_ ? *clock_ms_ : ahead_ms_) += ms;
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
    {
      std::lock_guard lock(mutex_);
      if (private_dir_error_) return std::unexpected(*private_dir_error_);
    }
    return PrivateDir::create(prefix);
  }
  void fail_private_dirs_with(std::string text) {
    std::lock_guard lock(mutex_);
    private_dir_error_ = std::move(text);
  }

  // What a stand-in program does in place of the real one, called on the caller's thread with the
  // handed-over descriptors still open.
  using Program = std::function<std::expected<ProcessOutput, std::string>(
      const std::vector<std::string>& arguments, const std::vector<int>& handed_over)>;
  // Every later start of `program` (as named by the caller) runs `stand_in` instead; an empty one
  // gives the real program back.
  void stand_in_for(std::string program, Program stand_in) {
    std::lock_guard lock(mutex_);
    stand_ins_[std::move(program)] = std::move(stand_in);
  }
  std::expected<ProcessOutput, std::string> run_program(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::vector<int>& handed_over) override {
    Program stand_in;
    {
      std::lock_guard lock(mutex_);
      started_.push_back(program);
      if (auto found = stand_ins_.find(program); found != stand_ins_.end()) stand_in = found->second;
    }
    if (stand_in) return stand_in(arguments, handed_over);
    return run_and_wait(program, arguments, handed_over);
  }
  // The programs started so far, in order, stand-ins included.
  std::vector<std::string> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

  // Captures are handed out in the order given; one with none left fails.
  void script_capture(std::expected<std::optional<std::string>, std::string> capture) {
    std::lock_guard lock(mutex_);
    captures_.push_back(std::move(capture));
  }
  std::expected<std::optional<std::string>, std::string> capture_screen_region() override {
    std::lock_guard lock(mutex_);
    if (captures_.empty()) return std::unexpected("screenshot could not start: no scripted capture");
    auto capture = std::move(captures_.front());
    captures_.pop_front();
    return capture;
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
  std::optional<std::int64_t> clock_ms_ = 1'700'000'000'000;
  std::int64_t ahead_ms_ = 0;
  std::vector<std::string> opened_;
  std::optional<std::string> open_error_;
  std::deque<std::expected<HttpReply, HttpError>> http_replies_;
  std::vector<HttpRequest> http_requests_;
  std::optional<std::string> watch_error_;
  std::vector<Watch*> watches_;
  std::optional<std::string> private_dir_error_;
  std::map<std::string, Program> stand_ins_;
  std::vector<std::string> started_;
  std::deque<std::expected<std::optional<std::string>, std::string>> captures_;
};

// The Env of vault sessions in tests that never set the time: the system clock and real programs.
inline FakeEnv& system_clock_env() {
  static FakeEnv env{FakeEnv::SystemClock{}};
  return env;
}

}  // namespace quorvel::test
