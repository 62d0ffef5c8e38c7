/*
 * Derives the data and log folders from environment variables. `current` takes a snapshot of the
 * variables, and the other functions work from that snapshot alone; they build paths without
 * creating any folder.
 */
#include "platform/app_dirs.hpp"

#include <cstdlib>

#include "common/app_id.hpp"

namespace quorvel::platform {
namespace {

// An empty variable counts as unset, so callers have one case to handle.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// A relative path would depend on the working directory, so it is passed over like a missing one.
bool is_absolute(const std::optional<std::string>& path) { return path && path->starts_with('/'); }

}  // namespace

FolderEnvironment FolderEnvironment::current() {
  return {variable("XDG_DATA_HOME"), variable("HOME"), variable("TMPDIR")};
}

std::optional<std::filesystem::path> data_dir(const FolderEnvironment& env) {
  if (is_absolute(env.xdg_data_home)) return std::filesystem::path(*env.xdg_data_home) / kAppId;
  if (is_absolute(env.home)) return std::filesystem::path(*env.home) / ".local" / "share" / kAppId;
  return std::nullopt;
}

std::filesystem::path log_dir(const FolderEnvironment& env) {
  if (auto data = data_dir(env)) return *data / "logs";
  // TMPDIR is taken as it stands, without the absolute-path test the other two variables get.
  std::filesystem::path temp = env.tmpdir.value_or("/tmp");
  return temp / "quorvel-logs";
}

}  // namespace quorvel::platform
