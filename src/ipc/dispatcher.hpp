#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/registry.hpp"

namespace quorvel::ipc {

// Runs requests off the caller's thread: synchronous commands one at a time in arrival order on
// one command thread, asynchronous ones side by side on a small pool. `done` is called exactly
// once per request, on a worker thread (or at once for an unknown name); the caller moves the
// reply to wherever it must be delivered.
class Dispatcher {
 public:
  using Done = std::function<void(Reply)>;

  explicit Dispatcher(Registry& registry, unsigned async_workers = 4);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // `parts`, when given, is called on the worker thread with the reply's text so far, for commands
  // that send long replies while they run; `done` then gets the rest (see ReplyParts).
  void submit(std::string name, Payload payload, Done done, ReplyParts parts = {});
  // Whether the command's arguments are secrets, so the caller treats its body as one.
  bool secret(std::string_view name) const;

 private:
  struct Job {
    const CommandRow* row = nullptr;
    Payload payload;
    Done done;
    ReplyParts parts;
  };
  struct Queue {
    std::mutex mutex;
    std::condition_variable_any ready;
    std::deque<Job> jobs;
  };

  void work(Queue& queue, std::stop_token stop);
  void push(Queue& queue, Job job);

  Registry& registry_;
  Queue sync_queue_;
  Queue async_queue_;
  std::vector<std::jthread> threads_;
};

}  // namespace quorvel::ipc
