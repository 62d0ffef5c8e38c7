// The real window under a private X server, driven through WebKitWebDriver as the window tests
// drive it, for the benchmarks that measure the application as a user runs it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/child_process.hpp"
#include "scale_vault.hpp"
#include "support/fake_env.hpp"
#include "support/free_port.hpp"
#include "vault/vaults.hpp"

namespace quorvel::bench {

class Window {
 public:
  Window(const test::Xvfb& xvfb, const std::filesystem::path& data, const std::string& binary = QUORVEL_AUTOMATION_BINARY) {
    using namespace std::chrono_literals;
    // Another program may take the free port before the driver binds it; then the driver exits.
    for (int attempt = 0; attempt < 3 && !answering_; ++attempt) {
      const int port = quorvel::test::free_port();
      driver_.emplace(std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(port)},
                      xvfb.environment(data.string()));
      client_.emplace("127.0.0.1", port);
      client_->set_connection_timeout(2, 0);
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (!answering_ && std::chrono::steady_clock::now() < deadline) {
        answering_ = static_cast<bool>(client_->Get("/status"));
        if (!answering_ && driver_->wait(50ms)) break;
      }
    }
    if (!answering_) return;
    client_->set_read_timeout(90, 0);
    nlohmann::json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"timeouts", {{"script", 20000}}},
            {"webkitgtk:browserOptions", {{"binary", binary}, {"args", {"--automation"}}}}}}}}};
    auto created = client_->Post("/session", capabilities.dump(), "application/json");
    if (!created || created->status != 200) return;
    session_ = nlohmann::json::parse(created->body)["value"]["sessionId"].get<std::string>();
    client_->set_read_timeout(40, 0);
  }

  ~Window() {
    if (!session_.empty()) client_->Delete("/session/" + session_);
  }

  bool started() const { return !session_.empty(); }

  pid_t driver_pid() const { return driver_->pid(); }

  // Polls the page until the expression is true.
  bool wait_in_page(const std::string& expression, std::chrono::seconds limit) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (execute("const done = arguments[0]; try { done(!!(" + expression + ")); } catch (e) { done(false); }") == true) {
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Waits until two frames have gone by, so what the last change drew is in place.
  void settle() {
    execute("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
  }

  // The page's value of the expression, as JSON text.
  std::string value_in_page(const std::string& expression) {
    return execute("const done = arguments[0]; try { done(String(" + expression + ")); } catch (e) { done(String(e)); }").dump();
  }

  bool type_into(const std::string& css, const std::string& text) {
    auto found = client_->Post("/session/" + session_ + "/element",
                               nlohmann::json({{"using", "css selector"}, {"value", css}}).dump(), "application/json");
    if (!found || found->status != 200) return false;
    const std::string element = nlohmann::json::parse(found->body)["value"].begin().value().get<std::string>();
    auto typed = client_->Post("/session/" + session_ + "/element/" + element + "/value",
                               nlohmann::json({{"text", text}}).dump(), "application/json");
    return typed && typed->status == 200;
  }

  // Runs an async script in the page; its last argument is the callback.
  nlohmann::json execute(const std::string& script) {
    nlohmann::json request = {{"script", script}, {"args", nlohmann::json::array()}};
    auto reply = client_->Post("/session/" + session_ + "/execute/async", request.dump(), "application/json");
    if (!reply) return nullptr;
    nlohmann::json body = nlohmann::json::parse(reply->body, nullptr, false);
    return body.is_discarded() ? nlohmann::json(nullptr) : body["value"];
  }

 private:
  bool answering_ = false;
  std::optional<test::ChildProcess> driver_;
  std::optional<httplib::Client> client_;
  std::string session_;
};

// A data folder whose only vault is a copy of the vault file `vault_file`, opened with the scale
// vaults' passphrase.
inline std::expected<void, std::string> place_vault(const std::filesystem::path& data, const std::filesystem::path& vault_file,
                                                    const std::string& id, const std::string& name) {
  namespace fs = std::filesystem;
  const vault::vaults::Paths paths{data / "com.quorvel.desktop", test::system_clock_env()};
  auto folder = paths.vault_dir(id);
  if (!folder) return std::unexpected(folder.error().message());
  fs::create_directories(*folder);
  const fs::path copied = copy_vault(vault_file, *folder);
  fs::rename(copied, *folder / vault::vaults::kDatabaseFile);
  for (const char* suffix : {"-wal", "-shm"}) {
    if (fs::exists(copied.string() + suffix)) {
      fs::rename(copied.string() + suffix, (*folder / vault::vaults::kDatabaseFile).string() + suffix);
    }
  }
  vault::vaults::Registry registry;
  registry.vaults.push_back({id, name, "local", 1700000000000, 1700000000000});
  if (auto saved = vault::vaults::save_registry(paths, registry); !saved) {
    return std::unexpected(saved.error().message());
  }
  return {};
}

}  // namespace quorvel::bench
