/*
 * Two commands share one process-wide flag behind a mutex and a condition variable: the first sets
 * it and sleeps until it is cleared, the second reports it, can clear it, and wakes the sleeper.
 * They need different run modes, since a release queued behind the hold could not end it.
 */
#include "command_hold.hpp"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <string>

namespace quorvel::tools {
namespace {

struct Hold {
  std::mutex mutex;
  std::condition_variable released;
  bool on = false;
};

Hold& hold() {
  static Hold shared;
  return shared;
}

}  // namespace

std::vector<ipc::CommandRow> command_hold() {
  return {
      ipc::command("test_hold_commands", ipc::Run::Sync,
                   [](ipc::Context&) -> std::expected<void, std::string> {
                     Hold& held = hold();
                     std::unique_lock lock(held.mutex);
                     held.on = true;
                     // The wait gives up the mutex while it sleeps, which lets the release command
                     // take it. The condition keeps the hold asleep when it is woken by a call
                     // with release false.
                     held.released.wait_for(lock, std::chrono::minutes(1), [&] { return !held.on; });
                     // Needed after a timeout, when nobody has cleared the flag.
                     held.on = false;
                     return {};
                   }),
      ipc::command("test_release_commands", ipc::Run::Async,
                   [](ipc::Context&, bool release) -> std::expected<bool, std::string> {
                     Hold& held = hold();
                     std::lock_guard lock(held.mutex);
                     const bool was_on = held.on;
                     if (release) held.on = false;
                     held.released.notify_all();
                     return was_on;
                   },
                   ipc::Boolean{"release"}),
  };
}

}  // namespace quorvel::tools
