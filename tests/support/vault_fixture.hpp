#pragma once

#include <gtest/gtest.h>

#include "store/sql.hpp"
#include "support/fake_env.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "vault/session.hpp"

namespace quorvel::test {

// One open vault per test suite: the key derivations run once, not per test. The vault was
// opened on `env_`, which runs with the system clock and real programs unless a test says else.
class VaultFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    env_ = new FakeEnv(FakeEnv::SystemClock{});
    state_ = new vault::AppState();
    state_->install(open_session(*dir_ / "vault.sqlite", "test passphrase", "test-vault", *env_));
  }
  static void TearDownTestSuite() {
    delete state_;
    delete env_;
    delete dir_;
    state_ = nullptr;
    env_ = nullptr;
    dir_ = nullptr;
  }

  // Runs raw SQL on the open vault (for fixtures a command cannot make).
  template <class... Params>
  static void sql(std::string_view statement, const Params&... params) {
    auto done = state_->with_session(
        [&](vault::VaultSession* s) { return sql_of(s->db).execute(statement, params...); });
    ASSERT_TRUE(done) << done.error().message();
  }

  static inline TempDir* dir_ = nullptr;
  static inline FakeEnv* env_ = nullptr;
  static inline vault::AppState* state_ = nullptr;
};

}  // namespace quorvel::test
