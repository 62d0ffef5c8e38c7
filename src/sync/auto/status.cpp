/*
 * Takes a snapshot of both background jobs and writes it as JSON.
 */
#include "common/text.hpp"
#include "sync/auto/auto_sync.hpp"

namespace quorvel::sync {

void to_json(nlohmann::ordered_json& out, const AutoSyncStatus& s) {
  // An absent value becomes JSON null, so its key is still present in the output.
  auto or_null = [](const auto& value) { return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(); };
  out = nlohmann::ordered_json{{"cloud_running", s.cloud_running},
                               {"cloud_interval_sec", s.cloud_interval_sec},
                               {"last_cloud_sync_at", or_null(s.last_cloud_sync_at)},
                               {"watch_running", s.watch_running},
                               {"watch_path", or_null(s.watch_path)},
                               {"last_watch_event_at", or_null(s.last_watch_event_at)}};
}

AutoSyncStatus auto_sync_status(const AutoSyncHandles& h) {
  // One consistent snapshot: every field held at once.
  std::scoped_lock all(h.cloud_task.mutex(), h.watch_task.mutex(), h.cloud_interval_sec.mutex(),
                       h.last_cloud_sync_at.mutex(), h.watch_path.mutex(), h.last_watch_event_at.mutex());
  AutoSyncStatus status;
  // The fields are read through held(), because get() would lock a mutex this thread already owns.
  // A stop empties the slot before joining, so a job still winding down already shows as not
  // running.
  status.cloud_running = h.cloud_task.held().joinable();
  status.cloud_interval_sec = h.cloud_interval_sec.held();
  status.last_cloud_sync_at = h.last_cloud_sync_at.held();
  status.watch_running = h.watch_task.held().joinable();
  // A path may hold bytes that are not valid UTF-8, which the JSON library refuses to dump by
  // default. A path can also appear without a running watch, after a start that failed.
  if (h.watch_path.held()) status.watch_path = utf8_lossy(h.watch_path.held()->string());
  status.last_watch_event_at = h.last_watch_event_at.held();
  return status;
}

}  // namespace quorvel::sync
