/*
 * Gives sync tests two vaults, a_ and b_, that share one identity and talk to the same in-process
 * web service. SetUp clears the proxies, opens both vaults and starts the service; a test then
 * edits with save, moves data with push and pull, and checks the result with load or count. All
 * vault files live in dir_, and all requests go to the address of standin_.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/env.hpp"
#include "common/time.hpp"
#include "net/http_client.hpp"
#include "notes/notes.hpp"
#include "store/sql.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "sync/web/pull.hpp"
#include "sync/web/push.hpp"
#include "vault/vault_service.hpp"
#include "support/loopback_env.hpp"
#include "web_standin.hpp"

namespace quorvel::test {


inline constexpr const char* kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Two desktop vaults with the same identity and a stand-in of the web service.
class WebSyncFixture : public ::testing::Test {
 protected:
  // A proxy taken from the environment could catch requests meant for the local service. The
  // variables are removed for the whole test process and not put back.
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    a_ = make_vault("a");
    b_ = make_vault("b");
    standin_.start();
  }
  void TearDown() override { standin_.stop(); }

  // The vault file of that name, opened (made on first use); its session runs programs through
  // `env`.
  std::unique_ptr<vault::AppState> make_vault(const std::string& name, bool with_identity = true,
                                              Env& env = system_clock_env()) {
    auto state = std::make_unique<vault::AppState>();
    // The file and the vault id both come from `name`: "b" gives b.sqlite and vault-b. A test that
    // reopens the vault has to repeat these values and the passphrase.
    state->install(open_session(dir_ / (name + ".sqlite"), "test passphrase", "vault-" + name, env));
    if (with_identity) {
      auto set = vault::identity_set_from_phrase(*state, kPhrase);
      EXPECT_TRUE(set) << set.error().message();
    }
    return state;
  }

  sync::HttpClient client() {
    sync::HttpClient c{env_};
    c.timeout = std::chrono::milliseconds(timeout_ms_);
    return c;
  }

  CmdResult<sync::WebPullSummary> pull(vault::AppState& state) {
    return sync::web_pull_vault(state, client(), standin_.base_url());
  }
  CmdResult<sync::WebPushSummary> push(vault::AppState& state) {
    return sync::web_push_vault(state, client(), standin_.base_url());
  }
  // Sends through the caller's Env in place of env_; timeout and address stay the same.
  CmdResult<sync::WebPushSummary> push(vault::AppState& state, Env& env) {
    sync::HttpClient c{env};
    c.timeout = std::chrono::milliseconds(timeout_ms_);
    return sync::web_push_vault(state, c, standin_.base_url());
  }

  // Without an id the note is created, and the returned id is used from then on. Tags are not
  // passed, so a test that needs them calls notes::save_note itself. A failed save is recorded and
  // returns an empty id, and the test runs on.
  static std::string save(vault::AppState& state, std::optional<std::string> id, std::string title, std::string body,
                          std::optional<std::string> folder = std::nullopt) {
    auto saved = notes::save_note(state, notes::SaveNoteArgs{std::move(id), std::move(title), std::move(body),
                                                             std::move(folder), std::nullopt});
    EXPECT_TRUE(saved) << saved.error().message();
    return saved.value_or("");
  }
  static notes::NoteFull load(vault::AppState& state, const std::string& id) {
    auto note = notes::load_note(state, id);
    EXPECT_TRUE(note) << note.error().message();
    return note.value_or(notes::NoteFull{});
  }
  // Changes rows behind the notes code, for states that ordinary saves don't produce.
  template <class... Params>
  static void sql(vault::AppState& state, std::string_view statement, const Params&... params) {
    auto done = state.with_session([&](vault::VaultSession* s) { return sql_of(s->db).execute(statement, params...); });
    ASSERT_TRUE(done) << done.error().message();
  }
  // Reads the first column of the first row, so it serves for `SELECT rev` as well as for counts.
  // A failed query and an empty result both give -1, which no real count can equal.
  static std::int64_t count(vault::AppState& state, std::string_view query) {
    auto n = state.with_session([&](vault::VaultSession* s) {
      return sql_of(s->db).query_one(query, [](store::Row& row) { return row.integer(0); });
    });
    return n && *n ? **n : -1;
  }

  // Declared first and so destroyed last, after a_ and b_ have let go of their files in it.
  TempDir dir_;
  LoopbackEnv env_;
  WebStandin standin_;
  long timeout_ms_ = 20'000;
  std::unique_ptr<vault::AppState> a_;
  std::unique_ptr<vault::AppState> b_;
};

}  // namespace quorvel::test
