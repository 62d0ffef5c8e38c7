#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "vault/credential_store.hpp"

namespace quorvel::vault {

// A credential store held in memory, for tests. It can be told to fail every call, the way an
// absent or refusing system store does.
class MemoryCredentialStore final : public CredentialStore {
 public:
  CredentialStoreResult<void> set(std::string_view service, std::string_view account,
                                  std::string_view password) override;
  CredentialStoreResult<std::optional<std::string>> get(std::string_view service,
                                                        std::string_view account) override;
  CredentialStoreResult<bool> remove(std::string_view service, std::string_view account) override;

  void fail_with(std::optional<std::string> message);

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  std::optional<std::string> failure_;
};

}  // namespace quorvel::vault
