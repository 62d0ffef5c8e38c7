#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/env.hpp"
#include "common/web_service.hpp"
#include "errors/cmd_error.hpp"
#include "ipc/app_handle.hpp"
#include "vault/app_state.hpp"

namespace quorvel::sync {

// A value behind a lock of its own, held only for one read or one write.
template <class T>
class Locked {
 public:
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  // Takes the value out, leaving an empty one behind.
  T take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, T{});
  }
  std::mutex& mutex() const { return mutex_; }
  // Only while mutex() is held.
  const T& held() const { return value_; }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// What the background jobs are run with. The application always uses the defaults; tests shorten
// the unit of the timer's interval so that a 15-second interval passes in a fraction of that.
struct AutoSyncSettings {
  std::string web_service_url{kWebServiceUrl};
  std::chrono::milliseconds interval_unit{1000};
  std::chrono::milliseconds watch_quiet{800};
};

inline constexpr std::uint64_t kMinIntervalSec = 15;

// The state of the web-sync timer and the folder watch, one per application, empty at start.
// A task slot holds its job's thread; a job counts as running while its slot holds one.
// Destroying the handles ends both jobs and waits for them, so they never outlive the vault
// state or the application handle they were started with.
struct AutoSyncHandles {
  explicit AutoSyncHandles(AutoSyncSettings given = {}) : settings(std::move(given)) {}
  ~AutoSyncHandles();
  AutoSyncHandles(const AutoSyncHandles&) = delete;
  AutoSyncHandles& operator=(const AutoSyncHandles&) = delete;

  const AutoSyncSettings settings;

  // Held across a whole start or stop, so that those of one job never interleave.
  std::mutex cloud_sequence;
  std::mutex watch_sequence;

  Locked<std::jthread> cloud_task;
  Locked<std::uint64_t> cloud_interval_sec;
  Locked<std::optional<std::int64_t>> last_cloud_sync_at;
  Locked<std::jthread> watch_task;
  Locked<std::unique_ptr<FolderWatch>> watcher;
  Locked<std::optional<std::filesystem::path>> watch_path;
  Locked<std::optional<std::int64_t>> last_watch_event_at;
};

struct AutoSyncStatus {
  bool cloud_running = false;
  std::uint64_t cloud_interval_sec = 0;
  std::optional<std::int64_t> last_cloud_sync_at;
  bool watch_running = false;
  std::optional<std::string> watch_path;
  std::optional<std::int64_t> last_watch_event_at;
};

void to_json(nlohmann::ordered_json& out, const AutoSyncStatus& status);

// Replaces a running timer by one that pulls and then pushes the open vault every
// `interval_sec` seconds (at least 15), the first run one interval from now. Each run ends with
// the event "auto-sync:cloud".
void start_cloud(ipc::AppHandle& app, vault::AppState& state, AutoSyncHandles& handles, std::uint64_t interval_sec);
// Ends the timer; a run under way stops at its next network wait and reports nothing. Returns
// once the timer's thread is gone. The interval and the last run's time stay.
void stop_cloud(AutoSyncHandles& handles);

AutoSyncStatus auto_sync_status(const AutoSyncHandles& handles);

// Replaces a running watch by one on `folder`: 800 ms after its Markdown files stop changing,
// the folder is imported into the open vault and the event "auto-sync:watch" reports it.
// Fails with the watcher's own text; the folder is recorded as the watched one either way.
CmdResult<void> start_watch(ipc::AppHandle& app, vault::AppState& state, AutoSyncHandles& handles,
                            const std::string& folder);
// Ends the watch, waiting for an import under way to finish and report.
void stop_watch(AutoSyncHandles& handles);

}  // namespace quorvel::sync
