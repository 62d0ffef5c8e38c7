#pragma once

#include <optional>

#include "common/bytes.hpp"
#include "vault/module_errors.hpp"
#include "vault/session.hpp"

namespace quorvel::vault {

// The open vault's identity seed, opened; none only when no seed is stored. A seed that cannot be
// read or does not open is an error, never taken for a vault without an identity. Its length is
// the caller's to check. The caller holds the vault lock.
CmdResult<std::optional<SecretBytes>> open_identity_seed(VaultSession& session);

}  // namespace quorvel::vault
