/*
 * Works out the data and log folders from a snapshot of three environment variables; only
 * current() reads the process environment.
 */
#include "app/app_dirs.hpp"

#include <cstdlib>

#include "platform/app_dirs.hpp"

namespace quorvel::app {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, so an empty HOME reaches the platform rule as a
  // null pointer.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

const char* c_str(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

FolderEnvironment FolderEnvironment::current() {
  return {variable("XDG_DATA_HOME"), variable("HOME"), variable("TMPDIR")};
}

std::optional<std::filesystem::path> data_dir(const FolderEnvironment& env) {
  auto folder = platform::detail::app_data_dir_from(c_str(env.xdg_data_home), c_str(env.home));
  if (!folder) return std::nullopt;
  return *folder;
}

std::filesystem::path log_dir(const FolderEnvironment& env) {
  if (auto data = data_dir(env)) return *data / "logs";
  // With neither a data folder nor TMPDIR this ends as /tmp/quorvel-logs.
  std::filesystem::path temp = env.tmpdir.value_or("/tmp");
  return temp / "quorvel-logs";
}

}  // namespace quorvel::app
