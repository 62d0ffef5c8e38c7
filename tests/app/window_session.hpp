// The real window under a private X server, driven through WebKitWebDriver: the fixture the
// window tests share.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.hpp"
#include "common/base64.hpp"
#include "support/free_port.hpp"
#include "support/temp_dir.hpp"
#include "x_windows.hpp"

namespace quorvel::test {

using nlohmann::json;
using namespace std::chrono_literals;

// A session of WebKitWebDriver driving the real window under a private X server.
class WindowSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    // A stand-in for the desktop's opener, first on PATH, that notes what it was asked to open.
    std::filesystem::create_directories(home / "bin");
    std::ofstream(home / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n";
    std::filesystem::permissions(home / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    std::string path = (home / "bin").string() + ":" + std::getenv("PATH");
    // Another program may take the free port before the driver binds it; the driver then exits and
    // starts again on another port.
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
      port = free_port();
      driver.emplace(std::vector<std::string>{"WebKitWebDriver", "--port=" + std::to_string(port)},
                     std::map<std::string, std::string>{{"DISPLAY", xvfb.display()},
                                                        {"PATH", path},
                                                        {"XDG_DATA_HOME", (home / "data").string()},
                                                        {"DBUS_SESSION_BUS_ADDRESS", xvfb.bus_address()},
                                                        {"WAYLAND_DISPLAY", ""}});
      ASSERT_TRUE(driver->started());
      client.emplace("127.0.0.1", port);
      client->set_connection_timeout(2, 0);
      auto deadline = std::chrono::steady_clock::now() + 20s;
      while (!answered && std::chrono::steady_clock::now() < deadline) {
        answered = static_cast<bool>(client->Get("/status"));
        if (!answered && driver->wait(50ms)) break;
      }
    }
    ASSERT_TRUE(answered) << "WebKitWebDriver did not answer /status: " << driver->read_all_stderr(1s);
    open_session();
  }

  // Starts the application in a new session of the driver; the data folder stays the same, so a
  // second session is the application started again.
  void open_session() {
    // Starting the browser may take long on a loaded machine; every later request is bounded below.
    client->set_read_timeout(90, 0);

    // An async script that never calls back ends after the script time-out, well inside the
    // client's read time-out, so that a stuck step fails where it stuck.
    json capabilities = {{"capabilities",
                          {{"alwaysMatch",
                            {{"timeouts", {{"script", 20000}}},
                             {"webkitgtk:browserOptions",
                              {{"binary", QUORVEL_AUTOMATION_BINARY}, {"args", {"--automation", "--test-hooks"}}}}}}}}};
    auto created = client->Post("/session", capabilities.dump(), "application/json");
    ASSERT_TRUE(created) << "no session from WebKitWebDriver within 90 s: " << httplib::to_string(created.error());
    client->set_read_timeout(40, 0);
    json body = json::parse(created->body);
    ASSERT_EQ(created->status, 200) << created->body;
    session = body["value"]["sessionId"].get<std::string>();
  }

  void TearDown() override {
    if (!session.empty()) client->Delete("/session/" + session);
  }

  // Runs an async script in the page; its last argument is the callback.
  json execute(const std::string& script) {
    json request = {{"script", script}, {"args", json::array()}};
    auto reply = client->Post("/session/" + session + "/execute/async", request.dump(), "application/json");
    if (!reply) {
      last_reply = "no reply within the read time-out: " + httplib::to_string(reply.error());
      return json{{"error", last_reply}};
    }
    last_reply = reply->body;
    json body = json::parse(reply->body, nullptr, false);
    return body.is_discarded() ? json{{"error", reply->body}} : body["value"];
  }

  // Polls the page until the expression is true, at most for the given time.
  // The bounds are wide: a machine busy with other builds may take long to start the web process.
  bool wait_in_page(const std::string& expression, std::chrono::seconds limit = 60s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      json value = execute("const done = arguments[0]; try { done(!!(" + expression + ")); } catch (e) { done(false); }");
      if (value == true) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::string find(const std::string& using_, const std::string& value, std::chrono::seconds limit = 60s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      auto found = client->Post("/session/" + session + "/element", json({{"using", using_}, {"value", value}}).dump(),
                                "application/json");
      if (found && found->status == 200) return json::parse(found->body)["value"].begin().value().get<std::string>();
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

  bool click(const std::string& element) {
    auto clicked = client->Post("/session/" + session + "/element/" + element + "/click", "{}", "application/json");
    return clicked && clicked->status == 200;
  }

  bool type(const std::string& element, const std::string& text) {
    auto typed = client->Post("/session/" + session + "/element/" + element + "/value", json({{"text", text}}).dump(),
                              "application/json");
    return typed && typed->status == 200;
  }

  // Creates a vault at the gate and waits until it is open.
  void create_vault(const std::string& name, const std::string& passphrase = "window-pass") {
    std::string field = find("css selector", "input[placeholder='Vault name (e.g. Personal, Work)']");
    ASSERT_FALSE(field.empty()) << "no vault gate: " << last_reply;
    ASSERT_TRUE(type(field, name));
    ASSERT_TRUE(type(find("css selector", "input[placeholder='Passphrase (≥ 4 chars)']"), passphrase));
    ASSERT_TRUE(click(find("xpath", "//button[text()='Create vault']")));
    ASSERT_TRUE(wait_in_page("document.querySelector('.layout')")) << "vault not opened";
  }

  void keep_screenshot(const std::string& name) {
    // Without composited layers (no GPU) the driver's screenshot waits for the view's next paint,
    // which an idle page never makes: a change of opacity too small to show makes paints meanwhile.
    execute(R"JS(const done = arguments[0]; let flip = 0;
      window.__quorvelPaintNudge = setInterval(() => {
        document.documentElement.style.opacity = ++flip % 2 ? "0.999" : "";
        if (flip > 500) clearInterval(window.__quorvelPaintNudge);
      }, 16);
      done(true);)JS");
    auto shot = client->Get("/session/" + session + "/screenshot");
    execute(R"JS(const done = arguments[0]; clearInterval(window.__quorvelPaintNudge);
      document.documentElement.style.opacity = ""; done(true);)JS");
    ASSERT_TRUE(shot);
    auto png = base64_decode_standard(json::parse(shot->body)["value"].get<std::string>());
    ASSERT_TRUE(png);
    std::filesystem::create_directories(QUORVEL_ARTIFACTS_DIR);
    std::ofstream(std::filesystem::path(QUORVEL_ARTIFACTS_DIR) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    EXPECT_GT(png->size(), 1000u);
  }

  // The application ends by itself: its session goes away. Then it starts again on the same data
  // and the vault is unlocked.
  void wait_for_end_and_restart(const std::string& passphrase) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      auto url = client->Get("/session/" + session + "/url");
      ended = !url || url->status != 200;
      if (!ended) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(ended) << "the application did not end";
    client->Delete("/session/" + session);
    session.clear();

    open_session();
    std::string field = find("css selector", "input[placeholder='Passphrase']");
    ASSERT_FALSE(field.empty()) << "no unlock form: " << last_reply;
    ASSERT_TRUE(type(field, passphrase));
    ASSERT_TRUE(click(find("xpath", "//button[text()='Unlock']")));
    ASSERT_TRUE(wait_in_page("document.querySelector('.layout')")) << "vault not opened";
  }

  // The stored body of the one note with the title, asked of the core; else the count found.
  json stored_body(const std::string& title) {
    return execute("const title = " + json(title).dump() + "; const done = arguments[0];" + kCall + R"JS(
      call("list_notes", { folderId: null })
        .then((notes) => notes.filter((n) => n.title === title))
        .then((found) => found.length === 1 ? call("load_note", { id: found[0].id }).then((n) => n.body) : found.length)
        .then(done, (e) => done(String(e)));)JS");
  }

  static constexpr const char* kCall = R"JS(const call = (name, args) => fetch("ipc://localhost/" + name, { method: "POST",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify(args) }).then((r) => r.json());)JS";

  // While on, every save of a note fails as on a full disk.
  void fail_saves(bool fail) {
    EXPECT_EQ(execute(std::string(kCall) + "call('test_fail_saves', { fail: " + (fail ? "true" : "false") +
                      " }).then(arguments[0], (e) => arguments[0](String(e)));"),
              nullptr);
  }

  // The application's process, which the driver started: a test ends it as the desktop would.
  pid_t application_pid() {
    const std::filesystem::path binary = std::filesystem::canonical(QUORVEL_AUTOMATION_BINARY);
    auto parent_of = [](pid_t pid) -> pid_t {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      const auto close = text.rfind(')');
      if (close == std::string::npos) return 0;
      std::istringstream rest(text.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      return parent;
    };
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code error;
      if (std::filesystem::read_symlink(entry.path() / "exe", error) != binary) continue;
      for (pid_t pid = std::stoi(name); pid > 1; pid = parent_of(pid)) {
        if (pid == driver->pid()) return std::stoi(name);
      }
    }
    return 0;
  }

  // The application's dialogs as the X server sees them: windows that belong to the main window.
  std::optional<XTopWindow> wait_for_dialog(std::chrono::seconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const XTopWindow& window : top_level_windows(xvfb.display())) {
        if (window.transient && window.mapped) return window;
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  // Answers the open message box as a click on its accepting (or declining) button would; its
  // text, or an error.
  json answer_dialog(bool accept) {
    EXPECT_TRUE(wait_for_dialog()) << "no question appeared";
    return execute(R"JS(const done = arguments[0];
      fetch('ipc://localhost/host/test_answer_message_dialog', { method: 'POST', body: '{"accept":)JS" +
                   std::string(accept ? "true" : "false") + R"JS(}' }).then((r) => r.json()).then(done, (e) => done(String(e)));)JS");
  }

  Xvfb xvfb;
  TempDir home;
  int port = 0;
  std::optional<ChildProcess> driver;
  std::optional<httplib::Client> client;
  std::string session;
  std::string last_reply;
};

}  // namespace quorvel::test
