/*
 * Makes folders that only their owner can enter: a uniquely named temporary one tied to an
 * object's life, and a lasting one built parent by parent.
 */
#include "common/private_dir.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvel {

std::expected<PrivateDir, std::string> PrivateDir::create(const std::string& prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // mkdtemp overwrites the six X characters in place, so afterwards the string holds the real
  // path.
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  // mkdtemp creates the folder exclusively with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::string(std::strerror(errno)));
  return PrivateDir(std::filesystem::path(pattern));
}

PrivateDir::~PrivateDir() {
  // A moved-from object has an empty path and must remove nothing.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::error_code create_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // The umask may have taken bits away from a folder this call made.
      (void)::chmod(partial.c_str(), 0700);
    } else if (errno != EEXIST) {
      return {errno, std::generic_category()};
    }
  }
  // EEXIST also comes back when a plain file has the name, so the final path is checked to be a
  // folder.
  std::error_code status;
  if (!std::filesystem::is_directory(folder, status)) {
    return status ? status : std::make_error_code(std::errc::not_a_directory);
  }
  return {};
}

}  // namespace quorvel
