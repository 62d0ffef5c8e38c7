#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::app {

inline constexpr const char* kBundleId = "com.quorvel.desktop";

// The variables the application folders follow, read once so the rules can be tested.
struct FolderEnvironment {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> tmpdir;

  static FolderEnvironment current();
};

// $XDG_DATA_HOME/com.quorvel.desktop, else ~/.local/share/com.quorvel.desktop; none without either.
std::optional<std::filesystem::path> data_dir(const FolderEnvironment& env);

// "logs" inside the data folder; "quorvel-logs" in the temporary folder when there is no data folder.
std::filesystem::path log_dir(const FolderEnvironment& env);

}  // namespace quorvel::app
