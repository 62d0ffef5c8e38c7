#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ipc/app_handle.hpp"
#include "common/time.hpp"
#include "net/http_client.hpp"
#include "platform/folder_watch.hpp"
#include "support/loopback_env.hpp"
#include "support/memory_credential_store.hpp"
#include "sync/auto/auto_sync.hpp"

namespace quorvel::test {

// The real clock, HTTP and inotify.
class RealEnv final : public LoopbackEnv {
 public:
  std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path& folder,
                                                                       FolderChangeHandler on_change) override {
    return platform::watch_folder(folder, std::move(on_change));
  }
};

// Keeps every event and lets a test wait, bounded, for the next ones.
class EventLog final : public ipc::AppHandle {
 public:
  std::optional<std::filesystem::path> data_dir() const override { return std::nullopt; }
  std::filesystem::path log_dir() const override { return {}; }
  keychain::CredentialStore& credentials() override { return credentials_; }
  Env& env() override { return env_; }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(std::string(event), payload);
    }
    changed_.notify_all();
  }

  // Waits until `count` events have come, at most `limit`; the events so far.
  std::vector<std::pair<std::string, nlohmann::json>> wait_for(std::size_t count,
                                                               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
    return events_;
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  // Whether no event beyond `count` arrives within `window`: the only way to see that something
  // did not happen.
  bool stays_at(std::size_t count, std::chrono::milliseconds window) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, window, [&] { return events_.size() > count; });
  }

 private:
  RealEnv env_;
  keychain::MemoryCredentialStore credentials_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

}  // namespace quorvel::test
