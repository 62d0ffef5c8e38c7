/*
 * Stands in for the running application in command tests: its folders lie under a root the test
 * chooses, credentials go to an in-memory store, and opened paths and emitted events are kept for
 * the test to read.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ipc/app_handle.hpp"
#include "support/fake_env.hpp"
#include "support/memory_credential_store.hpp"

namespace quorvel::test {

// Records what commands ask of the application instead of showing anything.
class FakeApp : public ipc::AppHandle {
 public:
  explicit FakeApp(std::filesystem::path root) : root_(std::move(root)) {}

  std::optional<std::filesystem::path> data_dir() const override { return root_ / "data"; }
  keychain::CredentialStore& credentials() override { return credentials_; }
  Env& env() override { return fake_env; }
  std::filesystem::path log_dir() const override { return root_ / "data" / "logs"; }
  // Locked because Async commands can emit from several threads at once.
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), payload);
  }

  // Read directly, without the lock, so look at it only when no command can still emit.
  std::vector<std::pair<std::string, nlohmann::json>> events;
  FakeEnv fake_env;

 private:
  std::filesystem::path root_;
  std::mutex mutex_;
  keychain::MemoryCredentialStore credentials_;
};

}  // namespace quorvel::test
