#pragma once

// Finding the vaults again when the registry no longer reads.

#include <string_view>

#include "vault/vaults.hpp"

namespace quorvel::vault::vaults::recovery {

// Under the registry's lock, with `damaged_text` the registry that does not parse: keeps that file
// aside, writes a registry of the vault folders that hold (or held) a database and returns it.
VaultsResult<Registry> recover_registry(const Paths& paths, std::string_view damaged_text,
                                        const detail::RenameFile& rename_file);

}  // namespace quorvel::vault::vaults::recovery
