#include "common/private_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvel {

std::expected<PrivateDir, std::string> PrivateDir::create(const std::string& prefix) {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / (prefix + "XXXXXX")).string();
  // mkdtemp creates the folder exclusively with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::string(std::strerror(errno)));
  return PrivateDir(std::filesystem::path(pattern));
}

PrivateDir::~PrivateDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace quorvel
