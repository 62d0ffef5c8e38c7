/*
 * Runs the sync commands through the command registry, as the page would, and then searches what
 * they left behind for the passwords and tokens used. Replies are collected by `call`, panic
 * messages by a hook, and file contents by `everything_below`; the requests that reached the
 * backend are searched as well. The commands build on each other: settings, sign-up, sign-in, push
 * and pull, sign-out. The tokens have to be read while a session is stored, and the search comes
 * last so that it covers the whole run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cloud_fixture.hpp"
#include "commands/command_table.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/panic.hpp"
#include "ipc/registry.hpp"

namespace quorvel::test {
namespace {

// The application as commands see it, with the real Secret Service and loopback HTTP.
class SecretsApp final : public ipc::AppHandle {
 public:
  // Only references to the store and the environment are kept, so both must outlive this object;
  // here they belong to the fixture.
  SecretsApp(std::filesystem::path root, keychain::CredentialStore& store, Env& env)
      : root_(std::move(root)), store_(store), env_(env) {}
  // Data and logs both lie below the root, which puts them inside the folder searched at the end.
  std::optional<std::filesystem::path> data_dir() const override { return root_ / "data"; }
  std::filesystem::path log_dir() const override { return root_ / "logs"; }
  keychain::CredentialStore& credentials() override { return store_; }
  Env& env() override { return env_; }
  // Events are dropped, so the search does not cover them.
  void emit(std::string_view, const nlohmann::json&) override {}

 private:
  std::filesystem::path root_;
  keychain::CredentialStore& store_;
  Env& env_;
};

// Joins the contents of the regular files in the tree, read as binary so that a database file
// comes through whole. File names are not part of the result.
std::string everything_below(const std::filesystem::path& root) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

TEST_F(CloudFixture, PasswordsAndTokensStayOutOfRepliesLogsAndFiles) {
  std::vector<std::string> panics;
  auto previous = ipc::take_panic_hook();
  // A panic without a message is kept as an empty string, which no secret can match.
  ipc::set_panic_hook([&](const ipc::PanicInfo& info) { panics.push_back(info.message.value_or("")); });

  save(*a_, "Note", "text");
  std::filesystem::create_directories(dir_ / "app" / "logs");
  SecretsApp app(dir_ / "app", store_, env_);
  vault::AppState& state = *a_;
  ipc::Registry registry(commands::command_table(), ipc::Context{state, app});
  const std::string password = "pw-Zq81-secret";
  const std::string wrong = "pw-wrong-Kx77";
  std::vector<std::string> replies;
  // Runs one command by name and keeps its reply for the later search. The payload is a local
  // variable so that its arguments can be examined after the run. An unknown name records a
  // failure and gives an empty string instead of following a null row.
  auto call = [&](std::string_view name, nlohmann::json args) {
    ipc::Payload payload = ipc::Payload::of(std::move(args));
    const ipc::CommandRow* row = registry.find(name);
    EXPECT_NE(row, nullptr) << name;
    if (!row) return std::string();
    std::string reply = registry.run(*row, payload).json;
    // The decoded arguments of a sign-in are overwritten once the reply is built.
    if (payload.value.contains("password")) {
      EXPECT_NE(payload.value["password"].get<std::string>(), password) << name;
      EXPECT_NE(payload.value["password"].get<std::string>(), wrong) << name;
    }
    replies.push_back(reply);
    return reply;
  };

  EXPECT_EQ(call("sync_save_config", {{"url", standin_.base_url()}, {"anonKey", standin_.anon_key()}}), "null");
  EXPECT_EQ(call("sync_sign_up", {{"email", "ada@example.org"}, {"password", password}}), "\"ada@example.org\"");
  // A failed command also replies with a JSON string: the backend's body sits inside it with its
  // quotes escaped.
  EXPECT_EQ(call("sync_sign_in", {{"email", "ada@example.org"}, {"password", wrong}}),
            R"("sync: api: 400 {\"error\":\"invalid_grant\",\"error_description\":\"Invalid login credentials\"}")");
  EXPECT_EQ(call("sync_sign_in", {{"email", "ada@example.org"}, {"password", password}}), "\"ada@example.org\"");
  auto session = sync::load_session(store_);
  ASSERT_TRUE(session && *session);
  // The tokens are copied here because signing out below removes the session they come from.
  const std::vector<std::string> secrets = {password, wrong, (*session)->access_token, (*session)->refresh_token};
  EXPECT_EQ(call("sync_push_now", nlohmann::json::object()), std::to_string(log_rows(state)));
  EXPECT_EQ(call("sync_pull_now", {{"sinceTs", -1}}), std::to_string(log_rows(state)));
  EXPECT_EQ(call("sync_status", nlohmann::json::object()),
            R"({"configured":true,"signed_in":true,"email":"ada@example.org","pending_outbox":)" +
                std::to_string(log_rows(state)) + R"(,"last_push_at":null})");
  const std::string config = call("sync_load_config", nlohmann::json::object());
  EXPECT_EQ(config, R"({"url":")" + standin_.base_url() + R"(","anon_key":")" + standin_.anon_key() + "\"}");
  // Signing out clears the email but leaves the settings and the pending count, as the next status
  // shows.
  EXPECT_EQ(call("sync_sign_out", nlohmann::json::object()), "null");
  EXPECT_EQ(call("sync_status", nlohmann::json::object()),
            R"({"configured":true,"signed_in":false,"email":null,"pending_outbox":)" +
                std::to_string(log_rows(state)) + R"(,"last_push_at":null})");

  const std::string files = everything_below(dir_.path());
  for (const auto& secret : secrets) {
    for (const auto& reply : replies) EXPECT_EQ(reply.find(secret), std::string::npos) << reply;
    for (const auto& panic : panics) EXPECT_EQ(panic.find(secret), std::string::npos) << panic;
    EXPECT_EQ(files.find(secret), std::string::npos) << "a file below the test folder holds a secret";
  }
  // The anon key reaches the page only in the settings reply.
  for (const auto& reply : replies) {
    // Replies are compared by their text with the settings reply, the one place where the key is
    // expected.
    if (reply != config) {
      EXPECT_EQ(reply.find(standin_.anon_key()), std::string::npos) << reply;
    }
  }
  // The password travelled once, in the body of its own request to the backend.
  std::size_t carried = 0;
  for (const auto& request : standin_.requests()) {
    // Each comparison adds 0 or 1, so this counts requests, not occurrences; the wrong password
    // does not contain the right one and adds nothing.
    carried += request.body.find(password) != std::string::npos;
    for (const auto& [name, value] : request.headers) EXPECT_EQ(value.find(password), std::string::npos);
    EXPECT_EQ(request.target.find(password), std::string::npos);
  }
  EXPECT_EQ(carried, 2u);  // the sign-up and the good sign-in
  // The installed hook captured `panics` by reference, so it is replaced before that vector goes
  // away.
  ipc::set_panic_hook(std::move(previous));
}

}  // namespace
}  // namespace quorvel::test
