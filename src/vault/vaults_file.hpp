#pragma once

// What the registry operations share with the registry file code.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "vault/vaults.hpp"

namespace quorvel::vault::vaults::file {

struct RegistryRead {
  Registry registry;
  bool unreadable = false;  // the file exists but does not parse; `registry` is then empty
  std::string damaged_text;  // the file's bytes when it does not parse
};

VaultsError io_error(std::error_code error);
VaultsError io_errno();

std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates the data directory, then reads "vaults.json".
VaultsResult<RegistryRead> read_registry(const std::filesystem::path& data_dir);

// `save_registry` with the rename that puts the new file in place, so tests can make it fail.
// Gives the name an unreadable registry was kept aside under, if there was one.
VaultsResult<std::optional<std::filesystem::path>> save_registry_renaming(const Paths& paths, const Registry& registry,
                                                                          const detail::RenameFile& rename_file);

// Makes renames and new entries in a folder durable.
VaultsResult<void> sync_directory(const std::filesystem::path& dir);

}  // namespace quorvel::vault::vaults::file
