/*
 * Exercises the libsecret store directly, through the keychain functions built on it, and from a
 * separate probe process. The fixture notes the accounts it hands out and removes them in
 * TearDown, which runs even when an assertion ends a test early. Reading and writing raw values
 * through the store shows what the keychain saves and how it treats foreign entries. The probe
 * shows that entries pass between processes, and lets a test cut off the session bus without
 * changing its own environment.
 */
#include "platform/secret_service_store.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/uuid.hpp"
#include "keychain/keychain.hpp"

extern char** environ;

namespace quorvel::platform {
namespace {


// Status stays -1 when the pipe or the spawn failed or a signal ended the probe; output holds its
// stdout only.
struct ProbeRun {
  int status = -1;
  std::string output;
};

// Runs the probe program, with extra environment entries placed before the inherited ones.
ProbeRun run_probe(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {}) {
  // argv_text and env_text own the characters that the pointer arrays refer to, so neither may
  // change between filling those arrays and the spawn.
  std::vector<std::string> argv_text = {QUORVEL_CREDENTIAL_STORE_PROBE};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = extra_env;
  std::vector<char*> envp;
  // A lookup that scans from the front, as glibc's getenv does, meets the extra entry before an
  // inherited one of the same name.
  for (auto& entry : env_text) envp.push_back(entry.data());
  for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end before reading, or read would never report end of file
  // and the loop would hang. After a failed spawn no child holds that end either, so the loop ends
  // at once.
  close(pipe_fds[1]);
  ProbeRun run;
  char buffer[512];
  // Draining the pipe before waitpid matters: a child blocked on a full pipe would never exit
  // while the parent waited for it.
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_fds[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// These tests run against a real Secret Service (scripts/run-tests.sh starts one in a private
// D-Bus session). Without one they fail: a store that silently does nothing is exactly the
// fault they are here to catch. Every test uses fresh account names, so tests may run at once.
class SecretService : public ::testing::Test {
 protected:
  void TearDown() override {
    // Results are ignored because a test may have removed its entry already or never stored one.
    for (const auto& account : accounts_) (void)store_.remove(keychain::kService, account);
  }
  // The name is recorded before the test can store anything under it. The caller gets a copy,
  // since later additions may move the vector's strings.
  std::string fresh_account() { return accounts_.emplace_back("quorvel-test:" + new_uuid()); }
  std::string fresh_vault_id() {
    std::string id = new_uuid();
    // Cleanup works on store accounts, so the name the keychain derives from the id is recorded,
    // not the id.
    accounts_.push_back(keychain::entry(id)->account);
    return id;
  }

  // A failed ASSERT leaves only this helper; the calling test records the failure and carries on.
  void set(const std::string& account, std::string_view password) {
    auto stored = store_.set(keychain::kService, account, password);
    ASSERT_TRUE(stored) << stored.error().message;
  }

  SecretServiceStore store_;
  std::vector<std::string> accounts_;
};

TEST_F(SecretService, SetGetOverwriteDelete) {
  const std::string account = fresh_account();
  auto missing = store_.get(keychain::kService, account);
  // A missing entry is a success holding nullopt, so an error at this first call points to the
  // service itself.
  ASSERT_TRUE(missing) << "no Secret Service: " << missing.error().message;
  EXPECT_EQ(*missing, std::nullopt);

  set(account, "first");
  EXPECT_EQ(*store_.get(keychain::kService, account), "first");
  set(account, "second");
  EXPECT_EQ(*store_.get(keychain::kService, account), "second");

  // The service name is part of the key: the same account under another service is another entry.
  EXPECT_EQ(*store_.get("com.quorvel.other", account), std::nullopt);

  auto removed = store_.remove(keychain::kService, account);
  ASSERT_TRUE(removed);
  // The value tells whether an entry was there: true the first time, false the second, and neither
  // is an error.
  EXPECT_TRUE(*removed);
  EXPECT_EQ(*store_.get(keychain::kService, account), std::nullopt);
  auto removed_again = store_.remove(keychain::kService, account);
  ASSERT_TRUE(removed_again);
  EXPECT_FALSE(*removed_again);
}

TEST_F(SecretService, FindsEntriesWrittenUnderTheSchemaNameAlreadyOnUsersDisks) {
  // Spelled out here rather than taken from the code: the names are fixed by the entries that
  // earlier versions left in users' keyrings.
  static const SecretSchema kStoredSchema = {
      "com.quorvel.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  const std::string account = fresh_account();
  GError* error = nullptr;
  // Written with libsecret directly, bypassing the store. Under SECRET_SCHEMA_NONE the schema name
  // is matched on lookup along with the attributes, so a store using another name with that flag
  // would miss this entry.
  const gboolean stored = secret_password_store_sync(&kStoredSchema, SECRET_COLLECTION_DEFAULT, "earlier entry",
                                                     "remembered", nullptr, &error, "service",
                                                     "com.quorvel.desktop", "account", account.c_str(), nullptr);
  ASSERT_TRUE(stored) << (error ? error->message : "no Secret Service");
  EXPECT_EQ(keychain::kService, "com.quorvel.desktop");
  auto found = store_.get(keychain::kService, account);
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(*found, "remembered");
}

TEST_F(SecretService, RefusesNamesWithNulInsteadOfShorteningThem) {
  const std::string account = fresh_account();
  set(account, "short");
  // The length 5 takes in the NUL and the four letters after it. Cut at the NUL, this name would
  // equal account, and the set below would overwrite "short".
  const std::string longer = account + std::string("\0tail", 5);
  EXPECT_FALSE(store_.set(keychain::kService, longer, "other"));
  EXPECT_FALSE(store_.get(keychain::kService, longer));
  EXPECT_FALSE(store_.remove(keychain::kService, longer));
  EXPECT_EQ(*store_.get(keychain::kService, account), "short");
}

TEST_F(SecretService, KeychainRoundTripsPassphrasesPerVault) {
  const std::string a = fresh_vault_id(), b = fresh_vault_id();
  // Outer spaces and characters of two, three and four UTF-8 bytes must all come back unchanged.
  const std::string passphrase = " Gr\u00fc\u00dfe, \u65e5\u672c \U0001F511 ";
  auto nothing = keychain::load_passphrase(store_, a);
  ASSERT_TRUE(nothing) << nothing.error().message();
  EXPECT_EQ(*nothing, std::nullopt);
  EXPECT_TRUE(keychain::clear_passphrase(store_, a));

  ASSERT_TRUE(keychain::store_passphrase(store_, a, passphrase));
  ASSERT_TRUE(keychain::store_passphrase(store_, b, "bee"));
  EXPECT_EQ(*keychain::load_passphrase(store_, a), passphrase);
  // Read past the keychain to see the stored form: URL-safe base64 characters without "=" padding.
  const auto raw = *store_.get(keychain::kService, keychain::entry(a)->account);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);

  ASSERT_TRUE(keychain::store_passphrase(store_, a, "replaced"));
  EXPECT_EQ(*keychain::load_passphrase(store_, a), "replaced");
  ASSERT_TRUE(keychain::clear_passphrase(store_, a));
  EXPECT_EQ(*keychain::load_passphrase(store_, a), std::nullopt);
  EXPECT_EQ(*keychain::load_passphrase(store_, b), "bee");
}

TEST_F(SecretService, AValueWrittenByOtherSoftwareWithPaddingFailsToLoad) {
  const std::string id = fresh_vault_id();
  set(keychain::entry(id)->account, "YWI=");
  // The trailing "=" is what gets refused, since the keychain writes its own values unpadded.
  auto loaded = keychain::load_passphrase(store_, id);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "base64: Invalid padding");
}

TEST_F(SecretService, APassphraseStoredByAnotherProcessIsLoaded) {
  const std::string id = fresh_vault_id();
  // Passing the value through another process in each direction rules out an answer kept in this
  // one's memory.
  const ProbeRun stored = run_probe({"store", id, "from an earlier run"});
  ASSERT_EQ(stored.status, 0) << stored.output;
  auto loaded = keychain::load_passphrase(store_, id);
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(*loaded, "from an earlier run");

  ASSERT_TRUE(keychain::store_passphrase(store_, id, "from this run"));
  const ProbeRun reloaded = run_probe({"load", id});
  EXPECT_EQ(reloaded.status, 0);
  EXPECT_EQ(reloaded.output, "from this run");
}

// With no Secret Service to talk to, the store reports the failure: no fallback, no "none".
TEST_F(SecretService, WithoutASecretServiceEveryCallFails) {
  const std::vector<std::string> no_bus = {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quorvel-test-bus",
                                           "DISPLAY=", "WAYLAND_DISPLAY="};
  // A plain id is enough, as nothing should be stored and so nothing needs cleanup.
  const std::string id = new_uuid();
  const ProbeRun stored = run_probe({"store", id, "secret"}, no_bus);
  // Status 1 is an error the probe reported itself; wrong usage would give 2, and a crash or
  // failed spawn -1.
  EXPECT_EQ(stored.status, 1);
  EXPECT_EQ(stored.output.rfind("keychain: ", 0), 0u) << stored.output;
  const ProbeRun loaded = run_probe({"load", id}, no_bus);
  EXPECT_EQ(loaded.status, 1);
  EXPECT_EQ(loaded.output.rfind("keychain: ", 0), 0u) << loaded.output;
}

}  // namespace
}  // namespace quorvel::platform
