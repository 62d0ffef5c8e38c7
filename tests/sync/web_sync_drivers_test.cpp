// Two desktops as two driver processes, each with its own data folder and the same identity.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/child_process.hpp"
#include "support/temp_dir.hpp"
#include "web_standin.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Both desktops set this phrase in open_with_identity, so they act as one identity and B can open
// what A pushed.
constexpr const char* kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Member order matters: data_ comes before driver_, so the folder exists when its path is passed
// to the process, and the process object is destroyed before the folder is.
class Desktop {
 public:
  Desktop() : driver_({QUORVEL_DRIVER_BINARY, data_.path().string()}, {{"http_proxy", ""}, {"HTTP_PROXY", ""}}) {}
  // Closing standard input means no more commands will come; the driver then gets up to ten
  // seconds to end.
  ~Desktop() {
    driver_.close_stdin();
    driver_.wait(10s);
  }

  // One command is one line of JSON and its reply is the next line read, so calls must run
  // strictly one after another. If no line comes within 120 seconds, the caller gets an error
  // object without `ok`, which the checks then print.
  json call(const std::string& command, const json& args = json::object()) {
    driver_.write_stdin(json{{"command", command}, {"args", args}}.dump() + "\n");
    auto line = driver_.read_line(120s);
    return line ? json::parse(*line) : json{{"error", "no reply"}};
  }

  void open_with_identity() {
    json created = call("vaults_create_local", {{"name", "Desk"}});
    ASSERT_TRUE(created.contains("ok")) << created;
    ASSERT_EQ(call("open_vault", {{"vaultId", created["ok"]["id"]}, {"passphrase", "desk passphrase"}}),
              json({{"ok", nullptr}}));
    ASSERT_TRUE(call("identity_set_from_phrase", {{"mnemonic", kPhrase}}).contains("ok"));
  }

 private:
  TempDir data_;
  ChildProcess driver_;
};

TEST(WebSyncDesktops, AnEditOnOneDesktopReachesTheOtherAndCollisionsAreMarked) {
  WebStandin standin;
  standin.start();
  const json base = {{"baseUrl", standin.base_url() + "/"}};
  Desktop a;
  Desktop b;
  a.open_with_identity();
  b.open_with_identity();

  json saved = a.call("save_note", {{"title", "Travel"}, {"body", "pack\nboard\nland\n"}, {"tags", {"trip"}}});
  ASSERT_TRUE(saved["ok"].is_string()) << saved;
  const std::string id = saved["ok"];
  json pushed = a.call("web_push_vault", base);
  ASSERT_TRUE(pushed.contains("ok")) << pushed;
  EXPECT_EQ(pushed["ok"]["pushed_notes"], 1);
  EXPECT_EQ(pushed["ok"]["base_url"], standin.base_url() + "/");

  json pulled = b.call("web_pull_vault", base);
  ASSERT_TRUE(pulled.contains("ok")) << pulled;
  EXPECT_EQ(pulled["ok"]["imported_notes"], 1);
  json note = b.call("load_note", {{"id", id}});
  EXPECT_EQ(note["ok"]["body"], "pack\nboard\nland\n");
  EXPECT_EQ(note["ok"]["tags"], json({"trip"}));
  ASSERT_TRUE(a.call("web_pull_vault", base).contains("ok"));

  // The same line changed on both desktops.
  ASSERT_TRUE(a.call("save_note", {{"id", id}, {"title", "Travel"}, {"body", "pack\nboard at gate 4\nland\n"}}).contains("ok"));
  ASSERT_TRUE(a.call("web_push_vault", base).contains("ok"));
  ASSERT_TRUE(b.call("save_note", {{"id", id}, {"title", "Travel"}, {"body", "pack\nboard at gate 9\nland\n"}}).contains("ok"));
  json collided = b.call("web_pull_vault", base);
  ASSERT_TRUE(collided.contains("ok")) << collided;
  EXPECT_EQ(collided["ok"]["conflicts"], 1);
  EXPECT_EQ(collided["ok"]["conflict_titles"], json({"Travel"}));
  const std::string body = b.call("load_note", {{"id", id}})["ok"]["body"];
  // B is the side that pulls, so its gate 9 stands above the divider and A's gate 4 below.
  EXPECT_NE(body.find("<<<<<<< desktop (your edits)\nboard at gate 9\n=======\nboard at gate 4\n>>>>>>> web (remote edits)"),
            std::string::npos)
      << body;
}

}  // namespace
}  // namespace quorvel::test
