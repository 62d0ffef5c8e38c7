/*
 * Keeps passwords in a map keyed by service and account together, under a lock taken in each
 * method. While a failure message is set, storing, reading and removing return it before they
 * touch the entries, so the stored passwords are there again once the failure is cleared.
 */
#include "vault/memory_credential_store.hpp"

#include "common/bytes.hpp"

namespace quorvel::vault {

CredentialStoreResult<void> MemoryCredentialStore::set(std::string_view service, std::string_view account,
                                                       std::string_view password) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(CredentialStoreFailure{*failure_});
  // A new key gives an empty string here, with nothing to wipe. For an existing key the old
  // password is overwritten before the assignment can release its buffer.
  auto& stored = entries_[{std::string(service), std::string(account)}];
  wipe(stored.data(), stored.size());
  stored = password;
  return {};
}

CredentialStoreResult<std::optional<std::string>> MemoryCredentialStore::get(std::string_view service,
                                                                             std::string_view account) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(CredentialStoreFailure{*failure_});
  auto found = entries_.find({std::string(service), std::string(account)});
  // A missing entry is an empty success, not a failure.
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

CredentialStoreResult<bool> MemoryCredentialStore::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(CredentialStoreFailure{*failure_});
  auto found = entries_.find({std::string(service), std::string(account)});
  if (found == entries_.end()) return false;
  wipe(found->second.data(), found->second.size());
  entries_.erase(found);
  return true;
}

void MemoryCredentialStore::fail_with(std::optional<std::string> message) {
  std::lock_guard lock(mutex_);
  // An empty optional ends the failing; an empty message still counts as a failure.
  failure_ = std::move(message);
}

}  // namespace quorvel::vault
