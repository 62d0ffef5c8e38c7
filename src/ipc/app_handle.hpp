#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "common/env.hpp"

namespace quorvel::keychain {
class CredentialStore;  // keychain/credential_store.hpp
}

namespace quorvel::ipc {

// The running application as commands see it: its folders, its events to the page and the
// operating system. The window application, the driver and the bridge each provide one.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // None when the environment names no data folder (neither XDG_DATA_HOME nor HOME).
  virtual std::optional<std::filesystem::path> data_dir() const = 0;
  virtual std::filesystem::path log_dir() const = 0;
  // Where quick-unlock passphrases are kept.
  virtual keychain::CredentialStore& credentials() = 0;
  // The clock, the opener, HTTP, folder watches and temporary folders.
  virtual Env& env() = 0;

  // Sends a named event to every listener of the page; a failure to deliver is dropped.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

}  // namespace quorvel::ipc
