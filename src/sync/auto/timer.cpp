#include <condition_variable>
#include <stop_token>

#include "sync/auto/auto_sync.hpp"
#include "sync/web/pull.hpp"
#include "sync/web/push.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {
namespace {

// Waits `duration` unless a stop comes first; false when stopped.
bool wait_or_stop(std::stop_token stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any never_notified;
  std::unique_lock lock(mutex);
  return !never_notified.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

// Waits `count` units in slices, so that an interval of any size never overflows the clock.
bool wait_units_or_stop(std::stop_token stop, std::uint64_t count, std::chrono::milliseconds unit) {
  constexpr std::uint64_t kSlice = 3600;
  while (count > 0) {
    const std::uint64_t slice = count < kSlice ? count : kSlice;
    if (!wait_or_stop(stop, static_cast<std::int64_t>(slice) * unit)) return false;
    count -= slice;
  }
  return !stop.stop_requested();
}

template <class Summary, class Fields>
nlohmann::json result_json(const CmdResult<Summary>& result, Fields fields) {
  if (!result) return nlohmann::json{{"error", result.error().message()}};
  return fields(*result);
}

void cloud_loop(std::stop_token stop, ipc::AppHandle& app, vault::AppState& state, AutoSyncHandles& handles) {
  while (true) {
    const std::uint64_t interval = handles.cloud_interval_sec.get();
    if (!wait_units_or_stop(stop, interval, handles.settings.interval_unit)) return;

    const auto vault_id = state.with_session(
        [](vault::VaultSession* session) { return session ? std::optional(session->vault_id) : std::nullopt; });
    nlohmann::json payload;  // keys in ascending order, as the listeners expect
    bool succeeded = false;
    if (!vault_id) {
      payload = {{"ok", false}, {"reason", "locked"}};
    } else {
      HttpClient client{app.env()};
      client.stop = stop;
      const std::string& url = handles.settings.web_service_url;
      // Both halves are bound to the vault the run began with: a vault opened meanwhile is never
      // written, nor sent under this run.
      auto pulled = web_pull_vault(state, client, url, vault_id);
      if (stop.stop_requested()) return;
      payload["pull"] = result_json(pulled, [](const WebPullSummary& s) {
        return nlohmann::json{{"imported", s.imported_notes}, {"auto_merged", s.auto_merged}, {"conflicts", s.conflicts}};
      });
      auto pushed = web_push_vault(state, client, url, vault_id);
      if (stop.stop_requested()) return;
      payload["push"] = result_json(pushed, [](const WebPushSummary& s) {
        return nlohmann::json{{"pushed", s.pushed_notes},
                              {"auto_merged", s.auto_merged},
                              {"conflicts", s.conflicts},
                              {"unreadable_rows", s.unreadable_rows}};
      });
      succeeded = pulled && pushed;
    }
    // The status shows the last run that went through, never a failed or skipped one.
    if (succeeded) handles.last_cloud_sync_at.set(app.env().now_ms());
    app.emit("auto-sync:cloud", payload);
  }
}

void stop_cloud_locked(AutoSyncHandles& handles) {
  std::jthread task = handles.cloud_task.take();
  if (task.joinable()) {
    task.request_stop();
    task.join();
  }
}

}  // namespace

void start_cloud(ipc::AppHandle& app, vault::AppState& state, AutoSyncHandles& handles, std::uint64_t interval_sec) {
  const std::uint64_t interval = interval_sec > kMinIntervalSec ? interval_sec : kMinIntervalSec;
  std::lock_guard sequence(handles.cloud_sequence);
  // The old loop is gone before the new one starts, so two runs never overlap.
  stop_cloud_locked(handles);
  handles.cloud_interval_sec.set(interval);
  handles.cloud_task.set(std::jthread(
      [&app, &state, &handles](std::stop_token stop) { cloud_loop(std::move(stop), app, state, handles); }));
}

void stop_cloud(AutoSyncHandles& handles) {
  std::lock_guard sequence(handles.cloud_sequence);
  stop_cloud_locked(handles);
}

}  // namespace quorvel::sync
