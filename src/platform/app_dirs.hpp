#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::platform {

inline constexpr std::string_view kBundleId = "com.quorvel.desktop";

struct AppDirsError {
  std::string message() const {
    return "no application data directory: neither XDG_DATA_HOME nor HOME is an absolute path";
  }
};

// The application data directory, "$XDG_DATA_HOME/com.quorvel.desktop", by the XDG rules: an
// unset, empty or relative XDG_DATA_HOME means "$HOME/.local/share".
std::expected<std::filesystem::path, AppDirsError> app_data_dir();

namespace detail {
std::expected<std::filesystem::path, AppDirsError> app_data_dir_from(const char* xdg_data_home, const char* home);
}  // namespace detail

}  // namespace quorvel::platform
