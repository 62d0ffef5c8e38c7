#pragma once

#include <string>

#include "common/bytes.hpp"
#include "errors/cmd_error.hpp"
#include "vault/session.hpp"

namespace quorvel::sync {

// The open vault's 32-byte identity seed; the caller holds the vault lock.
CmdResult<SecretBytes> open_identity_seed(vault::VaultSession& session);

// What the first hold of the vault lock read, so that a later hold can tell whether the same
// vault is still the one open.
struct FirstHold {
  SecretBytes seed;
  std::string vault_id;
};

// A later hold found no vault, or another vault than the first hold read.
CmdResult<void> check_same_vault(const vault::VaultSession* session, const std::string& vault_id);

}  // namespace quorvel::sync
