#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::platform {

// The variables the application folders follow, read once so the rules can be tested.
struct FolderEnvironment {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
  std::optional<std::string> tmpdir;

  static FolderEnvironment current();
};

// The application data folder, "$XDG_DATA_HOME/com.quorvel.desktop", by the XDG rules: an unset,
// empty or relative XDG_DATA_HOME means "$HOME/.local/share". None when HOME is not absolute either.
std::optional<std::filesystem::path> data_dir(const FolderEnvironment& env);

// "logs" inside the data folder; "quorvel-logs" in the temporary folder when there is no data folder.
std::filesystem::path log_dir(const FolderEnvironment& env);

}  // namespace quorvel::platform
