#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace quorvel::keychain {

// A failure of the operating system's credential store, in its own words. A missing entry is
// not a failure: get answers none and remove answers false.
struct CredentialStoreFailure {
  std::string message;
};

template <class T>
using CredentialStoreResult = Result<T, CredentialStoreFailure>;

// Passwords kept by the operating system under a service name and an account name.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Creates the entry or replaces its password.
  virtual CredentialStoreResult<void> set(std::string_view service, std::string_view account,
                                          std::string_view password) = 0;
  virtual CredentialStoreResult<std::optional<std::string>> get(std::string_view service,
                                                                std::string_view account) = 0;
  // True when an entry was removed, false when there was none.
  virtual CredentialStoreResult<bool> remove(std::string_view service, std::string_view account) = 0;
};

}  // namespace quorvel::keychain
