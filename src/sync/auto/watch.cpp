#include <sys/stat.h>

#include <fmt/format.h>

#include "common/text.hpp"
#include "exchange/folder_import.hpp"
#include "sync/auto/auto_sync.hpp"
#include "sync/auto/change_channel.hpp"
#include "sync/auto/watch_filter.hpp"

namespace quorvel::sync {
namespace {

// Closes the channel when the watcher, and with it the last copy of its handler, is dropped.
struct ClosingSender {
  explicit ClosingSender(std::shared_ptr<ChangeChannel> to) : channel(std::move(to)) {}
  ClosingSender(const ClosingSender&) = delete;
  ClosingSender& operator=(const ClosingSender&) = delete;
  ~ClosingSender() { channel->close(); }
  std::shared_ptr<ChangeChannel> channel;
};

std::optional<std::int64_t> mtime_ns(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// The import rewrites files of the folder itself (after a merge, baseline and conflict copies).
// Those notices must not set off the next import, or every merge would import again and again.
// A file still carrying the time the import gave it is the import's own; a later save by anyone
// else changes the time and counts.
bool own_write(const exchange::ImportTrace& trace, const std::filesystem::path& path) {
  const auto normal = path.lexically_normal();
  for (const auto& write : trace.writes) {
    if (write.path.lexically_normal() == normal) return mtime_ns(path) == write.mtime_ns;
  }
  return false;
}

// Whether a change that passed the filter calls for an import, once the import's own writes are
// set aside.
bool calls_for_import(const FolderChange& change, const std::filesystem::path& root,
                      const exchange::ImportTrace& last_import) {
  if (change.overflowed) return true;
  for (const auto& path : change.paths) {
    if (path == root) return true;
    if (counts_as_note_file(path) && !own_write(last_import, path)) return true;
  }
  return false;
}

nlohmann::json import_payload(vault::AppState& state, const std::filesystem::path& root,
                              exchange::ImportTrace& trace) {
  const bool open = state.with_session([](vault::VaultSession* session) { return session != nullptr; });
  if (!open) return {{"ok", false}, {"reason", "locked"}};
  const std::string folder = utf8_lossy(root.string());
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    return {{"error", fmt::format("the watched folder is gone: {}", folder)}};
  }
  auto imported = exchange::import_vault_from_dir(state, folder, &trace);
  if (!imported) return {{"error", imported.error().message()}};
  return {{"updated", imported->imported_notes}, {"new", imported->created_notes}, {"conflicts", imported->conflicts}};
}

void watch_loop(std::stop_token stop, ipc::AppHandle& app, vault::AppState& state, AutoSyncHandles& handles,
                std::shared_ptr<ChangeChannel> channel, std::filesystem::path root) {
  bool pending = false;
  exchange::ImportTrace last_import;
  while (true) {
    FolderChange change;
    switch (channel->receive(stop, handles.settings.watch_quiet, change)) {
      case ChangeChannel::Received::Stopped:
      case ChangeChannel::Received::Closed:
        return;
      case ChangeChannel::Received::Change:
        if (calls_for_import(change, root, last_import)) pending = true;
        continue;
      case ChangeChannel::Received::QuietPeriod:
        break;
    }
    if (!pending) continue;
    pending = false;
    handles.last_watch_event_at.set(app.env().now_ms());
    exchange::ImportTrace trace;
    nlohmann::json payload = import_payload(state, root, trace);
    last_import = std::move(trace);
    app.emit("auto-sync:watch", payload);
  }
}

void stop_watch_locked(AutoSyncHandles& handles) {
  std::jthread task = handles.watch_task.take();
  task.request_stop();
  handles.watcher.take().reset();
  if (task.joinable()) task.join();
  handles.watch_path.set(std::nullopt);
}

// The watcher's text for a folder that is not there, naming it.
std::string path_not_found(const std::filesystem::path& folder) {
  return fmt::format("No path was found. about [{}]", nlohmann::json(utf8_lossy(folder.string())).dump());
}

}  // namespace

CmdResult<void> start_watch(ipc::AppHandle& app, vault::AppState& state, AutoSyncHandles& handles,
                            const std::string& folder) {
  std::lock_guard sequence(handles.watch_sequence);
  stop_watch_locked(handles);
  const std::filesystem::path root(folder);
  handles.watch_path.set(root);

  auto channel = std::make_shared<ChangeChannel>();
  std::error_code ec;
  if (!std::filesystem::exists(root, ec)) return std::unexpected(CmdError::message(path_not_found(root)));
  auto sender = std::make_shared<ClosingSender>(channel);
  auto watcher = app.env().watch_folder(root, [sender, root](const FolderChange& change) {
    if (change.overflowed || passes_watch_filter(change, root)) sender->channel->send(change);
  });
  if (!watcher) return std::unexpected(CmdError::message(watcher.error()));
  handles.watcher.set(std::move(*watcher));
  handles.watch_task.set(std::jthread([&app, &state, &handles, channel, root](std::stop_token stop) {
    watch_loop(std::move(stop), app, state, handles, channel, root);
  }));
  return {};
}

void stop_watch(AutoSyncHandles& handles) {
  std::lock_guard sequence(handles.watch_sequence);
  stop_watch_locked(handles);
}

AutoSyncHandles::~AutoSyncHandles() {
  stop_cloud(*this);
  stop_watch(*this);
}

}  // namespace quorvel::sync
