/*
 * Runs the vault commands against a temporary directory, a fake clock and an in-memory credential
 * store, and compares results and error texts exactly. The commands meet in one AppState: an
 * unlock puts a session there, the identity and reveal commands work on that session, and locking
 * or deleting the open vault empties it. The order of calls inside a test therefore matters, since
 * each step builds on the vault that the step before left open. Failure cases also check that the
 * open vault, its identity or the remembered passphrase is still there afterwards.
 */
#include "vault/vault_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/sql.hpp"
#include "support/fake_env.hpp"
#include "support/memory_credential_store.hpp"
#include "support/ok.hpp"
#include "support/temp_dir.hpp"
#include "vault/session.hpp"

namespace quorvel::vault {
namespace {

// The last word differs from the others because it carries the BIP-39 checksum; a twelfth
// "abandon" would be refused. kAddress is what the identity commands must derive from this phrase.
constexpr std::string_view kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
constexpr std::string_view kAddress = "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk";

// Members are constructed in the order they are declared, so dir_ and env_ have to stand before
// paths_, which is built from both.
class VaultCommandsTest : public ::testing::Test {
 protected:
  std::string create(const std::string& name) { return test::ok(vaults_create_local(paths_, name)).id; }
  CmdResult<void> unlock(const std::string& id, const std::string& passphrase) {
    return unlock_with_passphrase(paths_, state_, id, passphrase);
  }
  // Success becomes a text too, so a command that succeeds unexpectedly fails the comparison with
  // a readable message and error() is not called on a success.
  std::string error_of(const CmdResult<void>& result) {
    return result ? "<success>" : result.error().message();
  }

  test::TempDir dir_;
  test::FakeEnv env_;
  vaults::Paths paths_{dir_.path(), env_};
  AppState state_;
  keychain::MemoryCredentialStore store_;
};

TEST_F(VaultCommandsTest, CreateUnlockLockAndQuickUnlock) {
  auto created = *vaults_create_local(paths_, "  Personal  ");
  EXPECT_EQ(created.name, "Personal");
  EXPECT_EQ(created.kind, "local");
  EXPECT_EQ(created.created_at, created.last_opened);
  EXPECT_EQ(vaults_create_online(paths_, "Shared")->kind, "online");
  EXPECT_EQ(vaults_create_local(paths_, " \t ").error().message(), "vault name required");
  // The refused blank name must leave no entry behind, so only "Personal" and "Shared" count.
  EXPECT_EQ(vaults_list(paths_)->size(), 2u);

  // Creating a vault takes no passphrase; the first unlock settles it. The trailing blank is part
  // of it, which is why the same words without the blank are refused further down.
  ASSERT_TRUE(unlock(created.id, "correct horse "));
  EXPECT_EQ(state_.current_vault_id(), created.id);
  ASSERT_TRUE(save_quick_unlock(store_, created.id, "correct horse "));
  ASSERT_TRUE(lock_vault(state_));
  EXPECT_EQ(state_.current_vault_id(), std::nullopt);
  EXPECT_TRUE(lock_vault(state_)) << "locking twice is fine";

  EXPECT_EQ(error_of(unlock(created.id, "correct horse")), "wrong passphrase");
  EXPECT_TRUE(*quick_unlock_available(store_, created.id));
  EXPECT_FALSE(*quick_unlock_available(store_, "nobody"));
  // Without this step last_opened would already equal the current time from the first unlock, and
  // the check below could not tell whether the quick unlock recorded anything.
  env_.advance(60'000);
  ASSERT_TRUE(quick_unlock(paths_, state_, store_, created.id));
  EXPECT_EQ(state_.current_vault_id(), created.id);
  EXPECT_EQ(test::ok(vaults_list(paths_)).front().last_opened, env_.now_ms());
  // The open vault keeps the system it was opened on, for the times of its notes.
  EXPECT_EQ(state_.with_session([](VaultSession* session) { return &session->env; }), &env_);
}

TEST_F(VaultCommandsTest, UnlockFailuresLeaveTheOpenVaultInPlace) {
  const std::string a = create("A");
  const std::string b = create("B");
  ASSERT_TRUE(unlock(a, "alpha"));
  // Vault b has to be opened once here to fix its passphrase. Otherwise "alpha" would be b's first
  // passphrase in the cases below and would be accepted.
  ASSERT_TRUE(unlock(b, "bravo"));
  ASSERT_TRUE(unlock(a, "alpha"));
  // The folder exists but has no registry entry, so the "not found" shows that an unlock goes by
  // the registry and not by the disk.
  std::filesystem::create_directories(dir_.path() / "vaults" / "ghost");
  // All five commands run while the array is being built, in the order written, before the first
  // result is compared.
  const std::pair<CmdResult<void>, std::string> cases[] = {
      {unlock(a, "   "), "passphrase required"},
      {unlock(a, ""), "passphrase required"},
      {unlock("ghost", "x"), "vaults: not found"},
      {unlock(b, "alpha"), "wrong passphrase"},
      {quick_unlock(paths_, state_, store_, b), "no saved quick-unlock"},
  };
  for (const auto& [result, text] : cases) EXPECT_EQ(error_of(result), text);
  EXPECT_EQ(state_.current_vault_id(), a);

  // Saving does not test the passphrase against the vault; a wrong one shows up only when the
  // quick unlock tries it.
  ASSERT_TRUE(save_quick_unlock(store_, b, "not bravo"));
  EXPECT_EQ(error_of(quick_unlock(paths_, state_, store_, b)), "wrong passphrase");
  EXPECT_TRUE(*quick_unlock_available(store_, b)) << "a wrong remembered passphrase stays";
  // A store that fails must be told apart from a store with nothing saved, which gave "no saved
  // quick-unlock" above.
  store_.fail_with("store is down");
  EXPECT_EQ(error_of(quick_unlock(paths_, state_, store_, b)), "keychain: store is down");
  EXPECT_EQ(state_.current_vault_id(), a);
}

// The bound counts code points of the trimmed name: "é" is two bytes, so only the code point
// count tells 1,000 from 1,001; the blanks around a name do not count.
TEST_F(VaultCommandsTest, NamesLongerThanTheBoundAreRefusedEverywhere) {
  auto repeat = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::string at_bound = repeat("\xc3\xa9", 1000);
  const std::string over = repeat("x", 1001);
  const std::string over_in_code_points = repeat("\xc3\xa9", 1001);
  // Ten MiB, 10,485,760 characters, to show that a name far beyond the bound gets the same plain
  // refusal.
  const std::string huge = repeat("x", 10 * 1024 * 1024);
  const std::string too_long = "vaults: name too long (at most 1000 characters)";
  const std::string id = create("Kept");
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {at_bound, true},
      {"  " + at_bound + "\t", true},
      {repeat("x", 1000), true},
      {over, false},
      {over_in_code_points, false},
      {huge, false},
  };
  for (const auto& c : cases) {
    // The trace gives the size, because printing the name itself would put ten megabytes into a
    // failure report.
    SCOPED_TRACE(c.name.size());
    auto local = vaults_create_local(paths_, c.name);
    auto online = vaults_create_online(paths_, c.name);
    auto renamed = vaults_rename(paths_, id, c.name);
    if (c.accepted) {
      EXPECT_TRUE(local && online && renamed);
    } else {
      EXPECT_EQ(local ? "<success>" : local.error().message(), too_long);
      EXPECT_EQ(online ? "<success>" : online.error().message(), too_long);
      EXPECT_EQ(error_of(renamed), too_long);
    }
  }
  // The longest accepted name takes 1000 x 2 = 2000 bytes. The padded one came in with 2003, so it
  // passes here only if it was stored trimmed.
  for (const auto& entry : test::ok(vaults_list(paths_))) EXPECT_LE(entry.name.size(), at_bound.size());
}

TEST_F(VaultCommandsTest, DeletingTheOpenVaultClosesItAndForgetsItsPassphrase) {
  const std::string open = create("Open");
  const std::string other = create("Other");
  // Opening "other" first and "open" second leaves "open" as the current vault, so the first
  // delete hits a vault that was used but is no longer open.
  ASSERT_TRUE(unlock(other, "o"));
  ASSERT_TRUE(unlock(open, "p"));
  ASSERT_TRUE(save_quick_unlock(store_, open, "p"));
  ASSERT_TRUE(vaults_delete(paths_, state_, store_, other));
  EXPECT_EQ(state_.current_vault_id(), open) << "deleting another vault keeps this one open";
  ASSERT_TRUE(vaults_delete(paths_, state_, store_, open));
  EXPECT_EQ(state_.current_vault_id(), std::nullopt);
  EXPECT_FALSE(*quick_unlock_available(store_, open));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "vaults" / open));
  EXPECT_TRUE(vaults_list(paths_)->empty());
  EXPECT_EQ(identity_info(state_).error().message(), "vault locked");
  EXPECT_EQ(vaults_rename(paths_, open, "x").error().message(), "vaults: not found");
}

// Another process's hold on the vault (a second opening of its lock file conflicts even here).
TEST_F(VaultCommandsTest, ARefusedDeleteKeepsTheRememberedPassphrase) {
  const std::string held = create("Held");
  ASSERT_TRUE(unlock(held, "p"));
  // Locking first gives up this test's own session, so the refusal below can come only from the
  // lock taken there.
  ASSERT_TRUE(lock_vault(state_));
  ASSERT_TRUE(save_quick_unlock(store_, held, "p"));
  {
    // The lock lasts until the end of this block, and the delete after the block succeeds because
    // it has been released by then.
    auto other_process = FileLock::take(*paths_.vault_dir(held) / "vault.lock", FileLock::Wait::No);
    ASSERT_TRUE(other_process);
    EXPECT_EQ(error_of(vaults_delete(paths_, state_, store_, held)), "vaults: vault is open in another Quorvel window");
    EXPECT_TRUE(*quick_unlock_available(store_, held));
  }
  ASSERT_TRUE(vaults_delete(paths_, state_, store_, held));
  EXPECT_FALSE(*quick_unlock_available(store_, held));
}

TEST_F(VaultCommandsTest, IdentityBelongsToItsVault) {
  const std::string a = create("A");
  const std::string b = create("B");
  ASSERT_TRUE(unlock(a, "alpha"));
  auto info = *identity_info(state_);
  EXPECT_FALSE(info.configured);
  EXPECT_EQ(info.solana_address, std::nullopt);

  EXPECT_EQ(*identity_set_from_phrase(state_, std::string(kPhrase)), kAddress);
  EXPECT_EQ(identity_info(state_)->solana_address, kAddress);
  auto bad = identity_set_from_phrase(state_, "abandon abandon");
  ASSERT_FALSE(bad);
  // rfind with position 0 looks only at the start of the text, so this is a prefix check.
  EXPECT_EQ(bad.error().message().rfind("bip39: ", 0), 0u) << bad.error().message();
  EXPECT_EQ(identity_info(state_)->solana_address, kAddress) << "a bad phrase keeps the identity";
  EXPECT_EQ(passphrase_from_recovery(std::string(kPhrase))->size(), 64u);

  // The identity is stored in the vault, not in AppState: b starts without one, and a still has
  // its own when it is opened again.
  ASSERT_TRUE(unlock(b, "bravo"));
  EXPECT_FALSE(identity_info(state_)->configured);
  ASSERT_TRUE(unlock(a, "alpha"));
  EXPECT_TRUE(identity_info(state_)->configured);
  ASSERT_TRUE(identity_forget(state_));
  // Forgetting an identity that is already gone succeeds as well.
  ASSERT_TRUE(identity_forget(state_));
  EXPECT_FALSE(identity_info(state_)->configured);

  auto phrase = *generate_recovery_phrase();
  // Twelve words have eleven blanks between them. The phrase is random, so only its shape can be
  // checked, and then that it is accepted as an identity.
  EXPECT_EQ(std::count(phrase.begin(), phrase.end(), ' '), 11);
  EXPECT_TRUE(identity_set_from_phrase(state_, phrase));
}

TEST_F(VaultCommandsTest, AnUnreadableSeedIsADatabaseErrorNotAMissingIdentity) {
  ASSERT_TRUE(unlock(create("A"), "alpha"));
  ASSERT_TRUE(identity_set_from_phrase(state_, std::string(kPhrase)));
  // The damage goes through the open session's own database: the row stays in place, but its value
  // changes from a BLOB to TEXT.
  auto damaged = state_.with_session([](VaultSession* s) {
    return sql_of(s->db).execute("UPDATE meta SET v = 'text' WHERE k = 'identity_seed_v1'");
  });
  ASSERT_TRUE(damaged) << damaged.error().message();
  auto info = identity_info(state_);
  // Answering "not configured" here would hide a seed row that is still stored.
  ASSERT_FALSE(info) << "an unreadable seed passed for no identity";
  EXPECT_EQ(info.error().code, CmdCode::Db);
  EXPECT_EQ(info.error().message(), "sqlite: column 0 holds TEXT, expected BLOB");
}

TEST_F(VaultCommandsTest, RevealNeedsAnOpenVaultAndReportsAFailedStart) {
  // A separate environment from env_, so opened() lists just what the reveal command started.
  test::FakeEnv env;
  EXPECT_EQ(error_of(reveal_vault_dir(paths_, state_, env)), "vault locked");
  EXPECT_TRUE(env.opened().empty());
  const std::string id = create("V");
  ASSERT_TRUE(unlock(id, "v"));
  ASSERT_TRUE(reveal_vault_dir(paths_, state_, env));
  EXPECT_EQ(env.opened(), std::vector<std::string>{(dir_.path() / "vaults" / id).string()});
  env.fail_opens_with("No such file or directory");
  EXPECT_EQ(error_of(reveal_vault_dir(paths_, state_, env)), "open: No such file or directory");
}

}  // namespace
}  // namespace quorvel::vault
