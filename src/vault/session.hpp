#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "vault/crypto.hpp"
#include "vault/db.hpp"

namespace quorvel::vault {

// The open vault. Members are destroyed in reverse order of declaration, so the key is wiped
// before the connection closes; both happen while the state's lock is held.
struct VaultSession {
  std::string vault_id;
  Db db;
  crypto::ContentKey key;
  std::string device_id;
};

// The one piece of shared, changing state: at most one open vault behind one lock. Every user
// holds the lock for the whole of its work on the vault; slow key work happens before taking it.
class AppState {
 public:
  // Runs `work(VaultSession*)` under the lock; the pointer is null while no vault is open.
  template <class Work>
  auto with_session(Work work) {
    std::lock_guard lock(mutex_);
    return work(session_ ? &*session_ : static_cast<VaultSession*>(nullptr));
  }

  // Puts a new open vault in place of the old one in one hold of the lock, so no command ever
  // sees the state empty in between.
  void install(VaultSession session) {
    std::lock_guard lock(mutex_);
    session_.reset();
    session_.emplace(std::move(session));
  }

  void close() {
    std::lock_guard lock(mutex_);
    session_.reset();
  }

  // Closes the open vault only when it is this one.
  void close_if_open(const std::string& vault_id) {
    std::lock_guard lock(mutex_);
    if (session_ && session_->vault_id == vault_id) session_.reset();
  }

  std::optional<std::string> current_vault_id() {
    std::lock_guard lock(mutex_);
    if (!session_) return std::nullopt;
    return session_->vault_id;
  }

 private:
  std::mutex mutex_;
  std::optional<VaultSession> session_;
};

}  // namespace quorvel::vault
