#pragma once

#include <filesystem>
#include <system_error>

namespace quorvel::ipc {

// Creates the folder and every missing parent with owner-only access (0700); folders that exist
// keep their mode.
std::error_code create_private_folder(const std::filesystem::path& folder);

}  // namespace quorvel::ipc
