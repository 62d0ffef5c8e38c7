#include "platform/app_dirs.hpp"

#include <cstdlib>

namespace quorvel::platform {
namespace {

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

namespace detail {

std::expected<std::filesystem::path, AppDirsError> app_data_dir_from(const char* xdg_data_home, const char* home) {
  if (is_absolute(xdg_data_home)) return std::filesystem::path(xdg_data_home) / kBundleId;
  if (is_absolute(home)) return std::filesystem::path(home) / ".local" / "share" / kBundleId;
  return std::unexpected(AppDirsError{});
}

}  // namespace detail

std::expected<std::filesystem::path, AppDirsError> app_data_dir() {
  return detail::app_data_dir_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace quorvel::platform
