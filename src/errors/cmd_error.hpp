#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quorvel {

// What went wrong, for callers that act on the kind of failure (sync tells a network failure
// from a conflict, the page tells a locked vault from a missing note).
enum class CmdCode {
  Db,
  Crypto,
  Doc,
  Keychain,
  Recovery,
  Identity,
  Vaults,
  Sync,
  WebSync,
  Io,
  Locked,
  NotFound,
  NoQuickUnlock,
  Message,
};

// Which code a module's own error type carries when it becomes a command error. Specialised
// beside the commands that see those types (vault/module_errors.hpp), so this header stays free
// of every module's headers.
template <class ModuleError>
struct CmdCodeOf;

template <class ModuleError>
concept ConvertsToCmdError = requires(const ModuleError& error) {
  { CmdCodeOf<ModuleError>::value } -> std::convertible_to<CmdCode>;
  { error.message() } -> std::convertible_to<std::string>;
};

// The error of every command. It keeps the wrapped module error's whole text and nothing that
// points into the vault, so it can travel to another thread and be shown as it is.
struct CmdError {
  CmdCode code;
  std::string detail;  // the wrapped error's text, the operating system's message, or the message

  template <ConvertsToCmdError ModuleError>
  CmdError(const ModuleError& error) : code(CmdCodeOf<ModuleError>::value), detail(error.message()) {}

  // For module errors that have no code of their own.
  template <class ModuleError>
  static CmdError wrap(CmdCode code, const ModuleError& error) {
    return CmdError(code, error.message());
  }
  static CmdError locked() { return CmdError(CmdCode::Locked, {}); }
  static CmdError not_found() { return CmdError(CmdCode::NotFound, {}); }
  static CmdError no_quick_unlock() { return CmdError(CmdCode::NoQuickUnlock, {}); }
  static CmdError message(std::string text) { return CmdError(CmdCode::Message, std::move(text)); }
  static CmdError io(std::string system_message) { return CmdError(CmdCode::Io, std::move(system_message)); }
  // The same, naming the file or folder that failed: "io: <system message>: <path>".
  static CmdError io_at(std::string system_message, std::string_view path) {
    return CmdError(CmdCode::Io, std::move(system_message) + ": " + std::string(path));
  }
  static CmdError sync(std::string detail) { return CmdError(CmdCode::Sync, std::move(detail)); }
  static CmdError web_sync(std::string detail) { return CmdError(CmdCode::WebSync, std::move(detail)); }

  // What the user reads; the command channel replies with exactly this text.
  std::string message() const;

 private:
  CmdError(CmdCode c, std::string d) : code(c), detail(std::move(d)) {}
};

template <class T>
using CmdResult = Result<T, CmdError>;

}  // namespace quorvel
