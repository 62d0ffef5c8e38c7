#include "app/app_dirs.hpp"

#include <cstdlib>

namespace quorvel::app {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

FolderEnvironment FolderEnvironment::current() {
  return {variable("XDG_DATA_HOME"), variable("HOME"), variable("TMPDIR")};
}

std::optional<std::filesystem::path> data_dir(const FolderEnvironment& env) {
  // A relative XDG path is invalid by the base-directory rules and is ignored.
  if (env.xdg_data_home && std::filesystem::path(*env.xdg_data_home).is_absolute()) {
    return std::filesystem::path(*env.xdg_data_home) / kBundleId;
  }
  if (env.home && std::filesystem::path(*env.home).is_absolute()) {
    return std::filesystem::path(*env.home) / ".local" / "share" / kBundleId;
  }
  return std::nullopt;
}

std::filesystem::path log_dir(const FolderEnvironment& env) {
  if (auto data = data_dir(env)) return *data / "logs";
  std::filesystem::path temp = env.tmpdir.value_or("/tmp");
  return temp / "quorvel-logs";
}

}  // namespace quorvel::app
