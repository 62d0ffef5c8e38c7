#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ipc/app_handle.hpp"
#include "support/memory_credential_store.hpp"

namespace quorvel::test {

// Records what commands ask of the application instead of showing anything.
class FakeApp : public ipc::AppHandle {
 public:
  explicit FakeApp(std::filesystem::path root) : root_(std::move(root)) {}

  std::optional<std::filesystem::path> data_dir() const override { return root_ / "data"; }
  keychain::CredentialStore& credentials() override { return credentials_; }
  std::filesystem::path log_dir() const override { return root_ / "data" / "logs"; }
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), payload);
  }
  std::expected<void, std::string> open(const std::string& target) override {
    std::lock_guard lock(mutex_);
    opened.push_back(target);
    if (open_error) return std::unexpected(*open_error);
    return {};
  }

  std::vector<std::pair<std::string, nlohmann::json>> events;
  std::vector<std::string> opened;
  std::optional<std::string> open_error;

 private:
  std::filesystem::path root_;
  std::mutex mutex_;
  keychain::MemoryCredentialStore credentials_;
};

}  // namespace quorvel::test
