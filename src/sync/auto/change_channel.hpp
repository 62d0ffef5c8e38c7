#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>

#include "common/env.hpp"

namespace quorvel::sync {

// Unbounded, one sender (the watch's filter) and one receiver (the watch loop).
class ChangeChannel {
 public:
  enum class Received { Change, QuietPeriod, Closed, Stopped };

  void send(FolderChange change) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return;
      changes_.push_back(std::move(change));
    }
    ready_.notify_one();
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
  }

  // The next change, or what came first instead: `quiet` passing without one, the sending end
  // closing, or a stop request.
  Received receive(std::stop_token stop, std::chrono::milliseconds quiet, FolderChange& out) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, stop, quiet, [&] { return !changes_.empty() || closed_; });
    if (stop.stop_requested()) return Received::Stopped;
    if (!changes_.empty()) {
      out = std::move(changes_.front());
      changes_.pop_front();
      return Received::Change;
    }
    return closed_ ? Received::Closed : Received::QuietPeriod;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<FolderChange> changes_;
  bool closed_ = false;
};

}  // namespace quorvel::sync
