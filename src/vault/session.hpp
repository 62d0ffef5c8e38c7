#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "common/env.hpp"
#include "seal/seal.hpp"
#include "store/db.hpp"
#include "vault/app_state.hpp"
#include "vault/vault_hold.hpp"

namespace quorvel::vault {

// The open vault. Members are destroyed in reverse order of declaration, so the key is wiped
// before the connection closes, and the connection closes before the process's claim on the
// vault ends; all of it while the state's lock is held.
struct VaultSession {
  // The system the vault was opened on: the clock of its times, the programs its merges start.
  Env& env;
  std::string vault_id;
  VaultHold hold;  // empty for a database opened by its path alone
  store::Db db;
  seal::ContentKey key;
  std::string device_id;
  std::uint64_t opening = 0;  // numbered by AppState::install: two openings of one vault differ
  // What the web sync keeps from one run to the next in this opening (sync/web/pull_memo.hpp);
  // it goes with the session when the vault is locked or another one is opened.
  std::any web_sync_memo{};
};

}  // namespace quorvel::vault
