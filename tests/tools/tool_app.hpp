#pragma once

#include <cstdio>
#include <functional>
#include <utility>

#include "ipc/app_handle.hpp"
#include "platform/secret_service_store.hpp"

namespace quorvel::tools {

// The application handle of the test tools: a given data folder, events handed to the tool, an
// opener that only says what it would have opened (tests must not start desktop programs) and
// quick-unlock passphrases kept in memory.
class ToolApp : public ipc::AppHandle {
 public:
  using EventSink = std::function<void(std::string_view, const nlohmann::json&)>;

  ToolApp(std::filesystem::path data, EventSink sink) : data_(std::move(data)), sink_(std::move(sink)) {}

  std::optional<std::filesystem::path> data_dir() const override { return data_; }
  keychain::CredentialStore& credentials() override { return credentials_; }
  std::filesystem::path log_dir() const override { return data_ / "logs"; }
  void emit(std::string_view event, const nlohmann::json& payload) override { sink_(event, payload); }
  std::expected<void, std::string> open(const std::string& target) override {
    std::fprintf(stderr, "open %s\n", target.c_str());
    return {};
  }

 private:
  std::filesystem::path data_;
  EventSink sink_;
  // The test runs give every tool a private session bus and keyring, never the user's.
  platform::SecretServiceStore credentials_;
};

}  // namespace quorvel::tools
