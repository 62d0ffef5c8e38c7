#pragma once

#include <string>

namespace quorvel::ipc {

// Why a request was refused before any handler ran. The texts are what the page shows.
struct IpcError {
  enum class Kind { NotFound, MissingKey, WrongKind, BytesPayload };
  Kind kind;
  std::string command;
  std::string key;
  std::string description;  // WrongKind only: what was expected and what was found

  std::string message() const;

  static IpcError not_found(std::string command) { return {Kind::NotFound, std::move(command), {}, {}}; }
  static IpcError missing_key(std::string command, std::string key) {
    return {Kind::MissingKey, std::move(command), std::move(key), {}};
  }
  static IpcError wrong_kind(std::string command, std::string key, std::string description) {
    return {Kind::WrongKind, std::move(command), std::move(key), std::move(description)};
  }
  static IpcError bytes_payload(std::string command, std::string key) {
    return {Kind::BytesPayload, std::move(command), std::move(key), {}};
  }
};

}  // namespace quorvel::ipc
