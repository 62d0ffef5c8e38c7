// The test tools other suites build on: the command driver and the HTTP bridge.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "app/page_files.hpp"
#include "child_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Balanced brackets, so 3 levels give [[[]]]: valid JSON whose only peculiarity is its depth.
std::string deeply_nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The count is of pieces, not bytes: a two-byte piece repeated 1001 times gives 2002 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Sends four requests before reading any reply, so the order of the replies shows which request
// each belongs to. The requests cover empty, absent and null arguments, a name with the wrong
// case, and a line that is not JSON.
TEST(Driver, AnswersOneLinePerRequestInOrder) {
  TempDir data;
  ChildProcess driver({QUORVEL_DRIVER_BINARY, data.path().string()});
  ASSERT_TRUE(driver.started());
  driver.write_stdin(
      "{\"command\":\"vaults_current\",\"args\":{}}\n"
      "{\"command\":\"Vaults_current\"}\n"
      "not json\n"
      "{\"command\":\"show_crash_log\",\"args\":null}\n");
  // End of input lets the driver finish, which in turn ends the reading loop below; otherwise the
  // loop would only stop at its 10 s limit.
  driver.close_stdin();
  std::vector<json> lines;
  while (auto line = driver.read_line(10s)) lines.push_back(json::parse(*line));
  EXPECT_EQ(driver.wait(10s), 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], json({{"ok", nullptr}}));
  EXPECT_EQ(lines[1], json({{"error", "Command Vaults_current not found"}, {"rejected", true}}));
  // Only the flag is checked here, so the wording of the parser's error stays free to change.
  EXPECT_TRUE(lines[2]["rejected"].get<bool>());
  EXPECT_EQ(lines[3], json({{"ok", nullptr}}));
  EXPECT_TRUE(std::filesystem::is_directory(data / "logs"));
}

// Walks one vault through its life: created, refused while locked, opened, written to, read back,
// locked again and refused with a wrong passphrase. Each step depends on the state the driver kept
// from the step before.
TEST(Driver, RunsRealVaultAndNoteCommandsEndToEnd) {
  TempDir data;
  ChildProcess driver({QUORVEL_DRIVER_BINARY, data.path().string()});
  // Sends one request and waits for its reply before the next can go out. A missing reply becomes
  // an error object, so the comparison that follows fails with something readable instead of
  // dereferencing an empty optional.
  auto call = [&](const json& request) {
    driver.write_stdin(request.dump() + "\n");
    auto line = driver.read_line(60s);
    return line ? json::parse(*line) : json{{"error", "no reply"}};
  };
  json created = call({{"command", "vaults_create_local"}, {"args", {{"name", "Work"}}}});
  ASSERT_TRUE(created.contains("ok")) << created;
  std::string vault_id = created["ok"]["id"];
  EXPECT_EQ(created["ok"]["name"], "Work");

  // Creating a vault does not open it. The flag is false because the command was found and ran,
  // then failed; an unknown command or an unreadable line gives true.
  EXPECT_EQ(call({{"command", "list_notes"}, {"args", json::object()}}), json({{"error", "vault locked"}, {"rejected", false}}));
  EXPECT_EQ(call({{"command", "open_vault"}, {"args", {{"vaultId", vault_id}, {"passphrase", "correct horse"}}}}),
            json({{"ok", nullptr}}));
  EXPECT_EQ(call({{"command", "vaults_current"}}), json({{"ok", vault_id}}));

  // The reply to a save is the note's id alone, which the load below passes back as its argument.
  json saved = call({{"command", "save_note"}, {"args", {{"title", "First"}, {"body", "Hello [[Second]]"}, {"tags", {"a"}}}}});
  ASSERT_TRUE(saved["ok"].is_string()) << saved;
  json loaded = call({{"command", "load_note"}, {"args", {{"id", saved["ok"]}}}});
  EXPECT_EQ(loaded["ok"]["title"], "First") << loaded;
  EXPECT_EQ(loaded["ok"]["body"], "Hello [[Second]]") << loaded;
  json listed = call({{"command", "list_notes"}, {"args", {{"folderId", nullptr}}}});
  ASSERT_EQ(listed["ok"].size(), 1u) << listed;

  // After locking, no vault is current, so the next open has to check the passphrase again. The
  // vault was created without one; the first open supplied "correct horse", and a different one
  // must now be refused.
  EXPECT_EQ(call({{"command", "lock_vault"}}), json({{"ok", nullptr}}));
  EXPECT_EQ(call({{"command", "vaults_current"}}), json({{"ok", nullptr}}));
  EXPECT_EQ(call({{"command", "open_vault"}, {"args", {{"vaultId", vault_id}, {"passphrase", "wrong"}}}}),
            json({{"error", "wrong passphrase"}, {"rejected", false}}));
  driver.close_stdin();
  EXPECT_EQ(driver.wait(10s), 0);
}

// Follows a proof through the states it can be in: impossible without an identity, absent, made
// and valid, then no longer matching because the note changed.
TEST(Driver, ProvesANoteAndNoticesALaterEdit) {
  TempDir data;
  ChildProcess driver({QUORVEL_DRIVER_BINARY, data.path().string()});
  auto call = [&](std::string_view command, const json& args) {
    driver.write_stdin(json{{"command", command}, {"args", args}}.dump() + "\n");
    auto line = driver.read_line(60s);
    return line ? json::parse(*line) : json{{"error", "no reply"}};
  };
  json created = call("vaults_create_local", {{"name", "Signed"}});
  ASSERT_TRUE(created.contains("ok")) << created;
  ASSERT_EQ(call("open_vault", {{"vaultId", created["ok"]["id"]}, {"passphrase", "pass"}}), json({{"ok", nullptr}}));
  const std::string note = call("save_note", {{"title", "Claim"}, {"body", "I wrote this."}})["ok"];
  EXPECT_EQ(call("prove_note", {{"noteId", note}}),
            json({{"error", "No identity \u2014 connect a 12-word phrase in Identity settings first."},
                  {"rejected", false}}));
  // The same phrase must give the same address on every run, which is why the result can be
  // compared with a literal.
  json address = call("identity_set_from_phrase",
                      {{"mnemonic", "abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                    "abandon abandon about"}});
  ASSERT_EQ(address, json({{"ok", "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk"}}));

  // A note without a proof answers null, not an error, so callers can tell "none yet" from a
  // failure.
  EXPECT_EQ(call("load_proof", {{"noteId", note}}), json({{"ok", nullptr}}));
  json proof = call("prove_note", {{"noteId", note}});
  ASSERT_TRUE(proof.contains("ok")) << proof;
  EXPECT_EQ(proof["ok"]["pubkey_b58"], address["ok"]);
  // Comparing the whole replies shows that the proof loaded later equals the one returned when it
  // was made.
  EXPECT_EQ(call("load_proof", {{"noteId", note}}), proof);
  EXPECT_EQ(call("verify_proof", {{"noteId", note}}), json({{"ok", true}}));
  // Passing the id changes the existing note instead of adding one. Only the last character of the
  // body differs, and that is enough for the old proof to fail. A mismatch is the answer false,
  // not an error.
  ASSERT_TRUE(call("save_note", {{"id", note}, {"title", "Claim"}, {"body", "I wrote this!"}}).contains("ok"));
  EXPECT_EQ(call("verify_proof", {{"noteId", note}}), json({{"ok", false}}));
  EXPECT_EQ(call("prove_note", {{"noteId", "missing"}}), json({{"error", "note not found"}, {"rejected", false}}));
  // An address with the file scheme must be refused with an error.
  EXPECT_EQ(call("open_prove_on_web", {{"baseUrl", "file:///etc/passwd"}, {"noteTitle", nullptr}}),
            json({{"error", "open: unsupported address"}, {"rejected", false}}));
  driver.close_stdin();
  EXPECT_EQ(driver.wait(10s), 0);
}

// Each hostile line gets a clear error, and the driver still answers the next one.
TEST(Driver, RefusesHostileInputWithAClearErrorAndLivesOn) {
  // A driver that died must fail the cases, not end this process when the next line is written.
  std::signal(SIGPIPE, SIG_IGN);
  TempDir data;
  ChildProcess driver({QUORVEL_DRIVER_BINARY, data.path().string()});
  ASSERT_TRUE(driver.started());
  // Takes the raw line, not a command and arguments, because one case is a bare run of brackets
  // that is no request at all.
  auto call = [&](const std::string& line) {
    driver.write_stdin(line + "\n");
    auto reply = driver.read_line(60s);
    return reply ? json::parse(*reply) : json{{"error", "no reply"}};
  };
  // Builds the line for the well-formed requests; dump() without an indent puts no line break in
  // it, as one line is one request.
  auto request = [](std::string_view command, const json& args) {
    return json{{"command", command}, {"args", args}}.dump();
  };
  json created = call(request("vaults_create_local", {{"name", "Work"}}));
  ASSERT_TRUE(created.contains("ok")) << created;
  const std::string vault_id = created["ok"]["id"];
  ASSERT_EQ(call(request("open_vault", {{"vaultId", vault_id}, {"passphrase", "correct horse"}})), json({{"ok", nullptr}}));

  // One character past the limit of 1000, and 2002 bytes long since each character takes two.
  const std::string long_name = repeated("\xc3\xa9", 1001);
  const std::string vault_too_long = "vaults: name too long (at most 1000 characters)";
  // The reply is compared whole, flag included: nesting is refused by the driver itself and counts
  // as rejected, while a name that is too long reaches its command and fails there.
  const struct {
    std::string name;
    std::string line;
    json reply;
  } cases[] = {
      {"args nested 100,000 deep",
       R"({"command":"vaults_current","args":)" + deeply_nested(100000) + "}",
       {{"error", "driver: request nested too deeply (at most 256 levels)"}, {"rejected", true}}},
      {"a whole line nested 100,000 deep", deeply_nested(100000),
       {{"error", "driver: request nested too deeply (at most 256 levels)"}, {"rejected", true}}},
      {"a local vault name of 1,001", request("vaults_create_local", {{"name", long_name}}),
       {{"error", vault_too_long}, {"rejected", false}}},
      {"an online vault name of 10 MB", request("vaults_create_online", {{"name", repeated("x", 10 << 20)}}),
       {{"error", vault_too_long}, {"rejected", false}}},
      {"a vault renamed to 1,001", request("vaults_rename", {{"id", vault_id}, {"name", long_name}}),
       {{"error", vault_too_long}, {"rejected", false}}},
      {"a folder name of 1,001", request("create_folder", {{"name", long_name}, {"parentId", nullptr}}),
       {{"error", "folder name too long (at most 1000 characters)"}, {"rejected", false}}},
      {"a tag of 1,001", request("save_note", {{"title", "t"}, {"body", "b"}, {"tags", {"ok", long_name}}}),
       {{"error", "tag too long (at most 1000 characters)"}, {"rejected", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(c.line), c.reply);
    // Shows two things after each refusal: the driver still answers, and the vault opened above is
    // still the current one.
    EXPECT_EQ(call(request("vaults_current", json::object())), json({{"ok", vault_id}}));
  }
  // Two of the cases tried to create a vault and one to rename it. A single vault still called
  // "Work" shows that none of them left a partial change.
  json listed = call(request("vaults_list", json::object()));
  ASSERT_EQ(listed["ok"].size(), 1u) << listed;
  EXPECT_EQ(listed["ok"][0]["name"], "Work");
  driver.close_stdin();
  EXPECT_EQ(driver.wait(10s), 0);
}

// Starts a bridge on an empty data folder for each test and learns its port and token from the
// first line it prints. The tests then talk to it through the shared client, or open connections
// of their own with the same port.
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
    // The 7 skips "?token=" itself, and the token is all that follows on the line.
    token = line->substr(line->find("?token=") + 7);
    client.emplace("127.0.0.1", port);
    client->set_read_timeout(10, 0);
  }
  // GoogleTest calls this even when an assertion in SetUp has failed, so the bridge is told to end
  // in that case too.
  void TearDown() override {
    bridge.terminate();
    EXPECT_EQ(bridge.wait(20s), 0);
  }

  httplib::Headers with_token(const std::string& value) { return {{"X-Quorvel-Token", value}}; }

  // Must stay above the bridge: members are built in this order, and the bridge's arguments use
  // the folder's path. Destruction runs the other way, so the folder outlives the process object.
  TempDir data;
  ChildProcess bridge{{QUORVEL_BRIDGE_BINARY, data.path().string()}};
  int port = 0;
  std::string token;
  // Empty until SetUp knows the port, since the client takes its address when constructed.
  std::optional<httplib::Client> client;
};

// Runs a table of posts against the command and test routes. A missing or wrong token gives 403,
// an unknown command gives 400, and an accepted one gives its result as JSON text, which is why
// the expected strings carry their own quotes.
TEST_F(BridgeTest, CommandsNeedTheTokenAndFollowTheRegistry) {
  struct Case {
    std::string path;
    std::string token;
    std::string body;
    int status;
    std::string reply;
  };
  // "<token>" stands for the real token and is swapped in when the request is sent; an empty or
  // other value goes out as it is. An empty body must work like an empty object.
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

// One request on a connection of its own, written as given, so a test can declare a body far
// longer than what it sends. Reads until the bridge closes the connection or the time is up.
std::string exchange(int port, const std::string& request, std::chrono::milliseconds limit) {
  // A plain socket is used because an HTTP client would work out the length header from the body
  // it holds.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  // If the connection fails, the reply stays empty and the caller's check of the status line
  // reports it.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::size_t sent = 0;
    // One send may take only part of the data, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a connection closed by the bridge into an error return instead of a
    // signal that would end the tests. The break still leads on to reading, as a refusal may
    // already have arrived.
    while (sent < request.size()) {
      ssize_t wrote = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      // The time left is worked out anew for each wait, so the limit covers the whole reply and a
      // slow trickle of bytes cannot extend it.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd poller{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      // Zero means the bridge closed the connection, which is the normal end; a negative value is
      // an error and keeps what was read so far.
      if (got <= 0) break;
      reply.append(chunk, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return reply;
}

// Each hostile request gets a clear refusal without the bridge reading a body it will not use,
// and the bridge still answers the next request.
TEST_F(BridgeTest, RefusesHostileRequestsWithAClearErrorAndLivesOn) {
  // 128 MiB, or 134,217,728 bytes. The case one byte over declares 134,217,729, and the 200 MB
  // cases declare 209,715,200.
  const std::uint64_t cap = 128u << 20;
  struct Case {
    std::string name;
    std::string path;
    std::string token;
    std::string body;
    std::uint64_t declared_length;  // what Content-Length says; only `body` is ever sent
    // When this is not empty it takes the place of the Content-Length header, and declared_length
    // is then ignored.
    std::string extra_headers;
    int status;
    std::string reply;
  };
  const std::string deep = deeply_nested(100000);
  const std::string long_name = repeated("x", 1001);
  // The first two cases are over the cap as well, yet expect 403, so the token must be checked
  // before the size. The same nested text gives different results by route: the event route has
  // its own depth limit, while a command that takes no arguments succeeds.
  const std::vector<Case> cases = {
      {"200 MB without the token", "/ipc/vaults_current", "", std::string(4096, 'x'), 200u << 20, "", 403,
       R"("forbidden")"},
      {"200 MB with a wrong token", "/test/emit", "wrong", std::string(4096, 'x'), 200u << 20, "", 403,
       R"("forbidden")"},
      {"one byte over the cap", "/ipc/vaults_current", token, std::string(4096, 'x'), cap + 1, "", 413,
       R"json("bridge: body too large (at most 128 MiB)")json"},
      {"a body of unknown length", "/ipc/vaults_current", token, "2\r\n{}\r\n", 0,
       "Transfer-Encoding: chunked\r\n", 411, R"("bridge: a body needs a Content-Length")"},
      {"an event nested 100,000 deep", "/test/emit", token, R"({"name":"x","payload":)" + deep + "}", 0, "", 400,
       R"json("bridge: body nested too deeply (at most 256 levels)")json"},
      // Command bodies go to the registry as the application's would, and it copes with depth.
      {"arguments nested 100,000 deep", "/ipc/vaults_current", token, deep, 0, "", 200, "null"},
      {"a name nested 100,000 deep", "/ipc/vaults_create_local", token, R"({"name":)" + deep + "}", 0, "", 400,
       R"("invalid args `name` for command `vaults_create_local`: invalid type: sequence, expected a string")"},
      {"a vault name of 1,001", "/ipc/vaults_create_local", token, json{{"name", long_name}}.dump(), 0, "", 500,
       R"json("vaults: name too long (at most 1000 characters)")json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string request = "POST " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nContent-Type: text/plain\r\n" + c.extra_headers;
    if (!c.token.empty()) request += "X-Quorvel-Token: " + c.token + "\r\n";
    if (c.extra_headers.empty()) {
      // A declared length of 0 means the body's real size, so only the cases that lie about it
      // need to give a number.
      request += "Content-Length: " + std::to_string(c.declared_length ? c.declared_length : c.body.size()) + "\r\n";
    }
    std::string reply = exchange(port, request + "\r\n" + c.body, 30s);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << reply.substr(0, 200);
    auto blank = reply.find("\r\n\r\n");
    // The body starts 4 bytes after the blank line is found. Without a blank line the whole reply
    // is compared, so a failure shows what came back.
    EXPECT_EQ(blank == std::string::npos ? reply : reply.substr(blank + 4), c.reply);
    // Goes through the fixture's client, apart from the connection just used, to show that the
    // bridge survived the request.
    auto alive = client->Post("/ipc/vaults_current", with_token(token), "{}", "text/plain");
    ASSERT_TRUE(alive) << "the bridge stopped answering";
    EXPECT_EQ(alive->status, 200);
  }
}

TEST_F(BridgeTest, ServesThePageOnlyToItsOwnHostAndToken) {
  // The page takes its token from the query, while commands take it from a header.
  auto page = client->Get("/?token=" + token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<html"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(client->Get("/")->status, 403);
  // Served whole even to a browser that takes brotli: compressing it on the fly took seconds.
  auto script = client->Get("/app.js", {{"Accept-Encoding", "gzip, deflate, br"}});
  // The script was asked for without a token and must still be served; only the page itself is
  // refused without one.
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "application/javascript; charset=utf-8");
  EXPECT_FALSE(script->has_header("Content-Encoding"));
  // A page of another site that resolves its own name to 127.0.0.1 sends its own Host.
  auto rebound = client->Post("/ipc/vaults_current", {{"X-Quorvel-Token", token}, {"Host", "evil.example:" + std::to_string(port)}}, "{}",
                              "text/plain");
  ASSERT_TRUE(rebound);
  // The token sent was right, so the refusal can only come from the Host header.
  EXPECT_EQ(rebound->status, 403);
}

// The embedding follows whatever the page's build wrote: a chunk left out would fail to load only
// once the user reached the code in it.
TEST(PageFiles, CarryEveryFileTheBuildWrote) {
  // Keys are the paths the page would ask for, such as "/index.html". The map also sorts them, and
  // the comparison of names below relies on that order.
  std::map<std::string, std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_PAGE_FOLDER)) {
    std::ifstream in(entry.path(), std::ios::binary);
    written["/" + entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> carried;
  for (const quorvel::app::PageFile& file : quorvel::app::page_files()) {
    carried.emplace_back(file.path);
    auto found = written.find(carried.back());
    // Not the bytes themselves: a failure would print a megabyte.
    EXPECT_TRUE(found != written.end() && found->second == file.bytes) << file.path << " differs from the build's";
  }
  // Comparing the full lists catches what the loop above cannot: a file written by the build but
  // not carried, one carried twice, or a list that is out of order.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : written) names.push_back(name);
  EXPECT_EQ(carried, names);
  // The bare root must lead to the index page, although no file has that path.
  ASSERT_NE(quorvel::app::find_page_file("/"), nullptr);
  EXPECT_EQ(quorvel::app::find_page_file("/")->path, "/index.html");
}

// The page loads its chunks as it needs them: every embedded file is reachable, byte for byte,
// with a type the browser runs or applies under nosniff.
TEST_F(BridgeTest, ServesEveryPageFileWithItsType) {
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(quorvel::app::page_files().empty());
  for (const quorvel::app::PageFile& file : quorvel::app::page_files()) {
    SCOPED_TRACE(std::string(file.path));
    // Only the index page needs the token in its address.
    bool page = file.path == "/index.html";
    auto reply = client->Get(std::string(file.path) + (page ? "?token=" + token : ""));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, file.bytes);
    std::string type(quorvel::app::mime_type(file.path));
    // For scripts the bridge is expected to send application/javascript where mime_type names
    // text/javascript, so the expected value is adjusted before the comparison.
    if (type.starts_with("text/javascript")) type = "application/javascript; charset=utf-8";
    EXPECT_EQ(reply->get_header_value("Content-Type"), type);
    // Fails when the build starts to write a kind of file that has only the generic type, which a
    // browser would not run as a script under nosniff.
    EXPECT_NE(type, "application/octet-stream");
  }
  EXPECT_EQ(client->Get("/no-such-chunk.js")->status, 404);
}

// One thread holds the event stream open while the test thread keeps emitting the same event. The
// atomic flag stops both sides, and the received text is read only after the join.
TEST_F(BridgeTest, EmittedEventsReachTheEventStream) {
  std::string received;  // written by the reader only until `arrived` is set
  std::atomic<bool> arrived{false};
  httplib::Client listener("127.0.0.1", port);
  listener.set_read_timeout(10, 0);
  std::thread reading([&] {
    listener.Get("/events?token=" + token, [&](const char* chunk, std::size_t length) {
      received.append(chunk, length);
      // Searches all the text so far, not just this chunk, because the name may be split between
      // two chunks. Returning false then makes the client drop a stream that would otherwise stay
      // open.
      if (received.find("tray:lock") != std::string::npos) arrived = true;
      return !arrived;
    });
    // Also reached when the request fails or times out, so the emitting loop stops early instead
    // of using up its attempts.
    arrived = true;
  });
  // Emitted until the stream, which may join late, has seen one.
  auto emitted = std::optional<int>();
  // Up to 20 attempts 100 ms apart give the listener at least 2 s to join.
  for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
    std::this_thread::sleep_for(100ms);
    auto reply = client->Post("/test/emit", with_token(token), R"({"name":"tray:lock","payload":null})", "application/json");
    if (reply) emitted = reply->status;
  }
  // Must come before the text is read: until the thread has ended, it may still be appending.
  reading.join();
  EXPECT_EQ(emitted, 200);
  EXPECT_NE(received.find(R"(data: {"name":"tray:lock","payload":null})"), std::string::npos) << received;
}

}  // namespace
}  // namespace quorvel::test
