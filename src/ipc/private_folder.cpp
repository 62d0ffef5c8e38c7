/*
 * Makes a folder path from the top down, one mkdir per component, and stops at the first real
 * error.
 */
#include "ipc/private_folder.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace quorvel::ipc {

std::error_code create_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return {errno, std::generic_category()};
    }
  }
  // EEXIST is also what mkdir gives for a plain file, so the result is checked.
  std::error_code status;
  if (!std::filesystem::is_directory(folder, status)) {
    return status ? status : std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

}  // namespace quorvel::ipc
