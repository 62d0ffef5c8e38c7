#pragma once

// The module errors that commands pass on as they are, each with its command error code.
#include "errors/cmd_error.hpp"
#include "identity/identity.hpp"
#include "identity/recovery.hpp"
#include "keychain/keychain.hpp"
#include "seal/seal.hpp"
#include "store/db.hpp"
#include "vault/vaults.hpp"

namespace quorvel {

template <>
struct CmdCodeOf<store::DbError> {
  static constexpr CmdCode value = CmdCode::Db;
};
template <>
struct CmdCodeOf<seal::CryptoError> {
  static constexpr CmdCode value = CmdCode::Crypto;
};
template <>
struct CmdCodeOf<keychain::KeychainError> {
  static constexpr CmdCode value = CmdCode::Keychain;
};
template <>
struct CmdCodeOf<recovery::RecoveryError> {
  static constexpr CmdCode value = CmdCode::Recovery;
};
template <>
struct CmdCodeOf<identity::IdentityError> {
  static constexpr CmdCode value = CmdCode::Identity;
};
template <>
struct CmdCodeOf<vault::vaults::VaultsError> {
  static constexpr CmdCode value = CmdCode::Vaults;
};

}  // namespace quorvel
