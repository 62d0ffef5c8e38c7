/*
 * Keeps passwords in a map keyed by service and account together, so the same account name under
 * two services makes two entries. Every call takes the one mutex and then looks at the failure
 * text before touching the map, so a failing call changes nothing.
 */
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/bytes.hpp"
#include "keychain/credential_store.hpp"

namespace quorvel::keychain {

// A credential store held in memory, for tests. It can be told to fail every call, the way an
// absent or refusing system store does.
class MemoryCredentialStore final : public CredentialStore {
 public:
  CredentialStoreResult<void> set(std::string_view service, std::string_view account,
                                  std::string_view password) override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(CredentialStoreFailure{*failure_});
    // Creates an empty entry when there is none, which makes the wipe below cover zero bytes.
    auto& stored = entries_[{std::string(service), std::string(account)}];
    // The old password is wiped before the assignment, which may move to a new buffer and release
    // the old one with its content.
    wipe(stored.data(), stored.size());
    stored = password;
    return {};
  }

  // A missing entry is a successful result holding no value, distinct from a failure.
  CredentialStoreResult<std::optional<std::string>> get(std::string_view service,
                                                        std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(CredentialStoreFailure{*failure_});
    auto found = entries_.find({std::string(service), std::string(account)});
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }

  CredentialStoreResult<bool> remove(std::string_view service, std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(CredentialStoreFailure{*failure_});
    auto found = entries_.find({std::string(service), std::string(account)});
    if (found == entries_.end()) return false;
    wipe(found->second.data(), found->second.size());
    entries_.erase(found);
    return true;
  }

  // Passing no message makes calls work again, with the entries stored earlier still there.
  void fail_with(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  std::optional<std::string> failure_;
};

}  // namespace quorvel::keychain
