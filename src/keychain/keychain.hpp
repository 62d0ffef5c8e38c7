#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/app_id.hpp"
#include "common/result.hpp"
#include "keychain/credential_store.hpp"

namespace quorvel::keychain {

inline constexpr std::string_view kService = kAppId;

struct KeychainError {
  enum class Kind { Store, Base64 };
  Kind kind;
  std::string detail;  // the store's or the decoder's own message

  std::string message() const;
};

template <class T>
using KeychainResult = Result<T, KeychainError>;

// Where a vault's remembered passphrase lives in the credential store.
struct Entry {
  std::string service;
  std::string account;
};

KeychainResult<Entry> entry(std::string_view vault_id);

// None when nothing is remembered for the vault.
KeychainResult<std::optional<std::string>> load_passphrase(CredentialStore& store, std::string_view vault_id);
KeychainResult<void> store_passphrase(CredentialStore& store, std::string_view vault_id,
                                      std::string_view passphrase);
// Succeeds when nothing was remembered.
KeychainResult<void> clear_passphrase(CredentialStore& store, std::string_view vault_id);

}  // namespace quorvel::keychain
