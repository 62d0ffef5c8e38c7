// The test tools other suites build on: the command driver and the HTTP bridge.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(Driver, AnswersOneLinePerRequestInOrder) {
  TempDir data;
  ChildProcess driver({QUORVEL_DRIVER_BINARY, data.path().string()});
  ASSERT_TRUE(driver.started());
  driver.write_stdin(
      "{\"command\":\"vaults_current\",\"args\":{}}\n"
      "{\"command\":\"Vaults_current\"}\n"
      "not json\n"
      "{\"command\":\"show_crash_log\",\"args\":null}\n");
  driver.close_stdin();
  std::vector<json> lines;
  while (auto line = driver.read_line(10s)) lines.push_back(json::parse(*line));
  EXPECT_EQ(driver.wait(10s), 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], json({{"ok", nullptr}}));
  EXPECT_EQ(lines[1], json({{"error", "Command Vaults_current not found"}, {"rejected", true}}));
  EXPECT_TRUE(lines[2]["rejected"].get<bool>());
  EXPECT_EQ(lines[3], json({{"ok", nullptr}}));
  EXPECT_TRUE(std::filesystem::is_directory(data / "logs"));
}

TEST(Driver, RunsRealVaultAndNoteCommandsEndToEnd) {
  TempDir data;
  ChildProcess driver({QUORVEL_DRIVER_BINARY, data.path().string()});
  auto call = [&](const json& request) {
    driver.write_stdin(request.dump() + "\n");
    auto line = driver.read_line(60s);
    return line ? json::parse(*line) : json{{"error", "no reply"}};
  };
  json created = call({{"command", "vaults_create_local"}, {"args", {{"name", "Work"}}}});
  ASSERT_TRUE(created.contains("ok")) << created;
  std::string vault_id = created["ok"]["id"];
  EXPECT_EQ(created["ok"]["name"], "Work");

  EXPECT_EQ(call({{"command", "list_notes"}, {"args", json::object()}}), json({{"error", "vault locked"}, {"rejected", false}}));
  EXPECT_EQ(call({{"command", "open_vault"}, {"args", {{"vaultId", vault_id}, {"passphrase", "correct horse"}}}}),
            json({{"ok", nullptr}}));
  EXPECT_EQ(call({{"command", "vaults_current"}}), json({{"ok", vault_id}}));

  json saved = call({{"command", "save_note"}, {"args", {{"title", "First"}, {"body", "Hello [[Second]]"}, {"tags", {"a"}}}}});
  ASSERT_TRUE(saved["ok"].is_string()) << saved;
  json loaded = call({{"command", "load_note"}, {"args", {{"id", saved["ok"]}}}});
  EXPECT_EQ(loaded["ok"]["title"], "First") << loaded;
  EXPECT_EQ(loaded["ok"]["body"], "Hello [[Second]]") << loaded;
  json listed = call({{"command", "list_notes"}, {"args", {{"folderId", nullptr}}}});
  ASSERT_EQ(listed["ok"].size(), 1u) << listed;

  EXPECT_EQ(call({{"command", "lock_vault"}}), json({{"ok", nullptr}}));
  EXPECT_EQ(call({{"command", "vaults_current"}}), json({{"ok", nullptr}}));
  EXPECT_EQ(call({{"command", "open_vault"}, {"args", {{"vaultId", vault_id}, {"passphrase", "wrong"}}}}),
            json({{"error", "wrong passphrase"}, {"rejected", false}}));
  driver.close_stdin();
  EXPECT_EQ(driver.wait(10s), 0);
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge.started());
    auto line = bridge.read_line(20s);
    ASSERT_TRUE(line) << "the bridge printed no address";
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_TRUE(line->starts_with(prefix)) << *line;
    auto slash = line->find('/', prefix.size());
    port = std::stoi(line->substr(prefix.size(), slash - prefix.size()));
    token = line->substr(line->find("?token=") + 7);
    client.emplace("127.0.0.1", port);
    client->set_read_timeout(10, 0);
  }
  void TearDown() override {
    bridge.terminate();
    EXPECT_EQ(bridge.wait(20s), 0);
  }

  httplib::Headers with_token(const std::string& value) { return {{"X-Quorvel-Token", value}}; }

  TempDir data;
  ChildProcess bridge{{QUORVEL_BRIDGE_BINARY, data.path().string()}};
  int port = 0;
  std::string token;
  std::optional<httplib::Client> client;
};

TEST_F(BridgeTest, CommandsNeedTheTokenAndFollowTheRegistry) {
  struct Case {
    std::string path;
    std::string token;
    std::string body;
    int status;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"/ipc/vaults_current", "", "{}", 403, R"("forbidden")"},
      {"/ipc/vaults_current", "wrong", "{}", 403, R"("forbidden")"},
      {"/ipc/vaults_current", "<token>", "{}", 200, "null"},
      {"/ipc/vaults_current", "<token>", "", 200, "null"},
      {"/ipc/no_such_command", "<token>", "{}", 400, R"("Command no_such_command not found")"},
      {"/ipc/host/open_folder_dialog", "<token>", R"({"title":"x"})", 200, "null"},
      {"/ipc/host/save_file_dialog", "<token>", "{}", 200, "null"},
      {"/ipc/host/toggle_maximize", "<token>", "{}", 200, "null"},
      {"/ipc/host/format_disk", "<token>", "{}", 400, R"("Command host/format_disk not found")"},
      {"/test/emit", "", R"({"name":"tray:lock"})", 403, R"("forbidden")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " token=" + c.token);
    auto reply = client->Post(c.path, with_token(c.token == "<token>" ? token : c.token), c.body, "text/plain");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.reply);
  }
}

TEST_F(BridgeTest, ServesThePageOnlyToItsOwnHostAndToken) {
  auto page = client->Get("/?token=" + token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<html"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(client->Get("/")->status, 403);
  // Served whole even to a browser that takes brotli: compressing it on the fly took seconds.
  auto script = client->Get("/app.js", {{"Accept-Encoding", "gzip, deflate, br"}});
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "application/javascript; charset=utf-8");
  EXPECT_FALSE(script->has_header("Content-Encoding"));
  // A page of another site that resolves its own name to 127.0.0.1 sends its own Host.
  auto rebound = client->Post("/ipc/vaults_current", {{"X-Quorvel-Token", token}, {"Host", "evil.example:" + std::to_string(port)}}, "{}",
                              "text/plain");
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
}

TEST_F(BridgeTest, EmittedEventsReachTheEventStream) {
  std::string received;  // written by the reader only until `arrived` is set
  std::atomic<bool> arrived{false};
  httplib::Client listener("127.0.0.1", port);
  listener.set_read_timeout(10, 0);
  std::thread reading([&] {
    listener.Get("/events?token=" + token, [&](const char* chunk, std::size_t length) {
      received.append(chunk, length);
      if (received.find("tray:lock") != std::string::npos) arrived = true;
      return !arrived;
    });
    arrived = true;
  });
  // Emitted until the stream, which may join late, has seen one.
  auto emitted = std::optional<int>();
  for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
    std::this_thread::sleep_for(100ms);
    auto reply = client->Post("/test/emit", with_token(token), R"({"name":"tray:lock","payload":null})", "application/json");
    if (reply) emitted = reply->status;
  }
  reading.join();
  EXPECT_EQ(emitted, 200);
  EXPECT_NE(received.find(R"(data: {"name":"tray:lock","payload":null})"), std::string::npos) << received;
}

}  // namespace
}  // namespace quorvel::test
