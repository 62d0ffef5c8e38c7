#pragma once

#include <any>
#include <cstdint>
#include <string>

#include "seal/seal.hpp"
#include "store/db.hpp"
#include "vault/app_state.hpp"

namespace quorvel::vault {

// The open vault. Members are destroyed in reverse order of declaration, so the key is wiped
// before the connection closes; both happen while the state's lock is held.
struct VaultSession {
  std::string vault_id;
  store::Db db;
  seal::ContentKey key;
  std::string device_id;
  std::uint64_t opening = 0;  // numbered by AppState::install: two openings of one vault differ
  // What the web sync keeps from one run to the next in this opening (sync/web/pull_memo.hpp);
  // it goes with the session when the vault is locked or another one is opened.
  std::any web_sync_memo{};
};

}  // namespace quorvel::vault
