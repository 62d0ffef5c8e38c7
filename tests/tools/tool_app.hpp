#pragma once

#include <cstdio>
#include <functional>
#include <utility>

#include "ipc/app_handle.hpp"
#include "platform/secret_service_store.hpp"
#include "platform/system_env.hpp"

namespace quorvel::tools {

// The real operating system, except that the opener only says what it would have opened: tests
// must not start desktop programs.
class ToolEnv final : public Env {
 public:
  std::int64_t now_ms() override { return system_.now_ms(); }
  std::expected<void, std::string> open(const std::string& target) override {
    std::fprintf(stderr, "open %s\n", target.c_str());
    return {};
  }
  std::expected<HttpReply, HttpError> http(const HttpRequest& request, std::stop_token stop) override {
    return system_.http(request, std::move(stop));
  }
  std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path& folder,
                                                                       FolderChangeHandler on_change) override {
    return system_.watch_folder(folder, std::move(on_change));
  }
  std::expected<PrivateDir, std::string> private_dir(const std::string& prefix) override {
    return system_.private_dir(prefix);
  }
  std::expected<ProcessOutput, std::string> run_program(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::vector<int>& handed_over) override {
    return system_.run_program(program, arguments, handed_over);
  }
  std::expected<std::optional<std::string>, std::string> capture_screen_region() override {
    return system_.capture_screen_region();
  }

 private:
  platform::SystemEnv system_;
};

// The application handle of the test tools: a given data folder, events handed to the tool, the
// tools' Env and quick-unlock passphrases in the private Secret Service of the test run.
class ToolApp : public ipc::AppHandle {
 public:
  using EventSink = std::function<void(std::string_view, const nlohmann::json&)>;

  ToolApp(std::filesystem::path data, EventSink sink) : data_(std::move(data)), sink_(std::move(sink)) {}

  std::optional<std::filesystem::path> data_dir() const override { return data_; }
  keychain::CredentialStore& credentials() override { return credentials_; }
  Env& env() override { return env_; }
  std::filesystem::path log_dir() const override { return data_ / "logs"; }
  void emit(std::string_view event, const nlohmann::json& payload) override { sink_(event, payload); }

 private:
  std::filesystem::path data_;
  EventSink sink_;
  // The test runs give every tool a private session bus and keyring, never the user's.
  platform::SecretServiceStore credentials_;
  ToolEnv env_;
};

}  // namespace quorvel::tools
