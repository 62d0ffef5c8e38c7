#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "cloud_standin.hpp"
#include "common/uuid.hpp"
#include "notes/notes.hpp"
#include "platform/secret_service_store.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "sync/cloud/account.hpp"
#include "sync/cloud/settings.hpp"
#include "sync/cloud/transfer.hpp"
#include "vault/session.hpp"
#include "web_sync_fixture.hpp"

namespace quorvel::test {

// The real Secret Service, with this test's own service name in place of the application's, so
// that tests running at once never share an entry. It remembers which names the code asked for.
class PrivateSecretStore final : public keychain::CredentialStore {
 public:
  // The new UUID gives each object its own names, even when two run in the same process.
  PrivateSecretStore() : suffix_("#test-" + new_uuid()) {}
  ~PrivateSecretStore() override {
    // Removes every name that was asked for, including ones only read; the result is ignored
    // because such an entry may not exist.
    for (const auto& [service, account] : used_) (void)real_.remove(service + suffix_, account);
  }
  keychain::CredentialStoreResult<void> set(std::string_view service, std::string_view account,
                                            std::string_view password) override {
    // Recorded before the real call, so an entry is cleaned up even if that call reports a
    // failure.
    note(service, account);
    return real_.set(std::string(service) + suffix_, account, password);
  }
  keychain::CredentialStoreResult<std::optional<std::string>> get(std::string_view service,
                                                                  std::string_view account) override {
    note(service, account);
    return real_.get(std::string(service) + suffix_, account);
  }
  keychain::CredentialStoreResult<bool> remove(std::string_view service, std::string_view account) override {
    note(service, account);
    return real_.remove(std::string(service) + suffix_, account);
  }
  std::set<std::pair<std::string, std::string>> used() {
    // Returns a copy made under the lock, so the caller can walk through it while other calls add
    // names.
    std::lock_guard lock(mutex_);
    return used_;
  }

 private:
  void note(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    // Kept without the suffix, so a test sees the names the code used; the destructor adds the
    // suffix again. Being a set, it holds a repeated pair once.
    used_.emplace(std::string(service), std::string(account));
  }
  std::string suffix_;
  platform::SecretServiceStore real_;
  std::mutex mutex_;
  std::set<std::pair<std::string, std::string>> used_;
};

// Two desktop vaults, the real Secret Service and the backend stand-in over PostgreSQL.
class CloudFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    auto started = standin_.start();
    ASSERT_TRUE(started) << started.error();
    a_ = std::make_unique<vault::AppState>();
    a_->install(open_session(dir_ / "a.sqlite", "test passphrase", "vault-a"));
    b_ = std::make_unique<vault::AppState>();
    b_->install(open_session(dir_ / "b.sqlite", "test passphrase", "vault-b"));
  }
  void TearDown() override { standin_.stop(); }

  sync::HttpClient client() {
    sync::HttpClient c{env_};
    // Read at each call, so a test can shorten the limit for the clients made after that.
    c.timeout = std::chrono::milliseconds(timeout_ms_);
    return c;
  }
  void configure(std::string key = {}) {
    auto saved = sync::sync_save_config(store_, standin_.base_url() + "/", key.empty() ? standin_.anon_key() : key);
    ASSERT_TRUE(saved) << saved.error().message();
  }
  std::string sign_up(const std::string& email, const std::string& password = "correct horse") {
    auto signed_up = sync::sync_sign_up(store_, client(), email, password);
    EXPECT_TRUE(signed_up) << signed_up.error().message();
    return signed_up.value_or("");
  }
  CmdResult<std::int64_t> push(vault::AppState& state) { return sync::sync_push_now(state, store_, client()); }
  CmdResult<std::int64_t> pull(std::int64_t since = -1) { return sync::sync_pull_now(store_, client(), since); }
  sync::SyncStatus status(vault::AppState& state) {
    auto s = sync::sync_status(state, store_);
    EXPECT_TRUE(s) << s.error().message();
    return s.value_or(sync::SyncStatus{});
  }
  static std::string save(vault::AppState& state, std::string title, std::string body) {
    auto saved = notes::save_note(
        state, notes::SaveNoteArgs{std::nullopt, std::move(title), std::move(body), std::nullopt, std::nullopt});
    EXPECT_TRUE(saved) << saved.error().message();
    return saved.value_or("");
  }
  static std::int64_t log_rows(vault::AppState& state) {
    auto n = state.with_session([](vault::VaultSession* s) {
      return s->db.query_one("SELECT COUNT(*) FROM note_updates", [](store::Row& row) { return row.integer(0); });
    });
    // The outer check covers a failed query, the inner one a missing row. Both give -1, which no
    // COUNT can return.
    return n && *n ? **n : -1;
  }
  std::optional<std::string> stored_session() {
    auto session = sync::load_session(store_);
    EXPECT_TRUE(session) << session.error().message();
    // No session and a failed load both give nullopt, but the failed load has already marked the
    // test as failed.
    if (!session || !*session) return std::nullopt;
    // As text, two whole sessions can be compared with a plain equality check.
    return sync::session_json(**session);
  }
  std::size_t rest_posts() {
    std::size_t n = 0;
    // Adds the truth value of the whole condition: a POST to /rest/v1 counts 1, while a GET there
    // or a POST to /auth/v1 counts 0.
    for (const auto& r : standin_.requests()) n += r.method == "POST" && r.target.rfind("/rest/", 0) == 0;
    return n;
  }

  TempDir dir_;
  LoopbackEnv env_;
  PrivateSecretStore store_;
  CloudStandin standin_;
  long timeout_ms_ = 20'000;
  std::unique_ptr<vault::AppState> a_;
  std::unique_ptr<vault::AppState> b_;
};

}  // namespace quorvel::test
