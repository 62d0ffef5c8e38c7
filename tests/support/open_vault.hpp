/*
 * Opens a real vault file for tests in the order its parts depend on: the database with the
 * passphrase, the salt out of that database, the content key from passphrase and salt, then the
 * device id. The finished session takes ownership of the database, key and id, and can be
 * installed in an AppState.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "seal/seal.hpp"
#include "support/fake_env.hpp"
#include "store/db.hpp"
#include "store/meta.hpp"
#include "vault/session.hpp"

namespace quorvel::test {

// An open vault session over a real vault file, as unlocking builds it; its times come from
// `env`.
inline vault::VaultSession open_session(const std::filesystem::path& file,
                                        const std::string& passphrase = "test passphrase",
                                        const std::string& vault_id = "test-vault", Env& env = system_clock_env()) {
  auto db = store::Db::open(file, passphrase);
  // A failed step throws, since a function that returns a session has no empty one to give back;
  // GoogleTest reports the exception as a failed test.
  if (!db) throw std::runtime_error(db.error().message());
  auto salt = store::get_or_create_user_salt(*db);
  if (!salt) throw std::runtime_error(salt.error().message());
  auto key = seal::derive_content_key(passphrase, *salt);
  if (!key) throw std::runtime_error(key.error().message());
  auto device = store::get_or_create_device_id(*db);
  if (!device) throw std::runtime_error(device.error().message());
  return vault::VaultSession{env, vault_id, {}, std::move(*db), std::move(*key), std::move(*device)};
}

// Application state with that vault open.
inline std::unique_ptr<vault::AppState> open_state(const std::filesystem::path& file, Env& env = system_clock_env()) {
  auto state = std::make_unique<vault::AppState>();
  state->install(open_session(file, "test passphrase", "test-vault", env));
  return state;
}

}  // namespace quorvel::test
