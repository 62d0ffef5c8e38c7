#pragma once

#include <string>

#include "errors/cmd_error.hpp"

namespace quorvel::sync {

// The web vault's failures; the command error shows them behind "web sync: ".
struct WebSyncError {
  enum class Kind { InvalidSeedLength, Http, Api, Json, Base64, DecryptFailed, Blake2, VaultChanged };
  Kind kind;
  std::string detail;  // Http, Json, Base64, Blake2: the description; Api: the reply body
  long status = 0;     // Api only

  static WebSyncError http(std::string text) { return {Kind::Http, std::move(text), 0}; }
  static WebSyncError api(long status, std::string body) { return {Kind::Api, std::move(body), status}; }
  static WebSyncError json(std::string text) { return {Kind::Json, std::move(text), 0}; }
  static WebSyncError base64(std::string text) { return {Kind::Base64, std::move(text), 0}; }
  static WebSyncError decrypt_failed() { return {Kind::DecryptFailed, {}, 0}; }

  std::string message() const;
};

}  // namespace quorvel::sync

namespace quorvel {

template <>
struct CmdCodeOf<sync::WebSyncError> {
  static constexpr CmdCode value = CmdCode::WebSync;
};

}  // namespace quorvel
