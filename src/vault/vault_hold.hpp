#pragma once

#include <memory>
#include <string_view>

#include "common/file_lock.hpp"
#include "vault/vaults.hpp"

namespace quorvel::vault {

// This process's claim on one vault: the lock on the vault's lock file, which another process
// cannot take while it lives. Every opening of the vault in this process shares the one claim,
// so that opening the vault again (a second unlock, a new connection) works, and the claim ends
// with the last of them.
using VaultHold = std::shared_ptr<const FileLock>;

// Fails with VaultsError::Kind::InUse when another process holds the vault, without waiting.
vaults::VaultsResult<VaultHold> hold_vault(const vaults::Paths& paths, std::string_view vault_id);

}  // namespace quorvel::vault
