#pragma once

#include <expected>
#include <string>

#include "vault/crypto.hpp"
#include "vault/db.hpp"
#include "vault/doc.hpp"
#include "vault/identity.hpp"
#include "vault/keychain.hpp"
#include "vault/recovery.hpp"
#include "vault/vaults.hpp"

namespace quorvel::vault {

// The error of every command. It keeps the wrapped module error's whole text and nothing that
// points into the vault, so it can travel to another thread and be shown as it is.
struct CmdError {
  enum class Kind {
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

  Kind kind;
  std::string detail;  // the wrapped error's text, the operating system's message, or the message

  CmdError(const DbError& error) : kind(Kind::Db), detail(error.message()) {}
  CmdError(const crypto::CryptoError& error) : kind(Kind::Crypto), detail(error.message()) {}
  CmdError(const doc::DocError& error) : kind(Kind::Doc), detail(error.message()) {}
  CmdError(const keychain::KeychainError& error) : kind(Kind::Keychain), detail(error.message()) {}
  CmdError(const recovery::RecoveryError& error) : kind(Kind::Recovery), detail(error.message()) {}
  CmdError(const identity::IdentityError& error) : kind(Kind::Identity), detail(error.message()) {}
  CmdError(const vaults::VaultsError& error) : kind(Kind::Vaults), detail(error.message()) {}

  // For module errors that have no conversion of their own, by kind.
  template <class ModuleError>
  static CmdError wrap(Kind kind, const ModuleError& error) {
    return CmdError(kind, error.message());
  }
  static CmdError locked() { return CmdError(Kind::Locked, {}); }
  static CmdError not_found() { return CmdError(Kind::NotFound, {}); }
  static CmdError no_quick_unlock() { return CmdError(Kind::NoQuickUnlock, {}); }
  static CmdError message(std::string text) { return CmdError(Kind::Message, std::move(text)); }
  static CmdError io(std::string system_message) { return CmdError(Kind::Io, std::move(system_message)); }

  // What the user reads; the command channel replies with exactly this text.
  std::string message() const;

 private:
  CmdError(Kind k, std::string d) : kind(k), detail(std::move(d)) {}
};

template <class T>
using CmdResult = std::expected<T, CmdError>;

}  // namespace quorvel::vault
