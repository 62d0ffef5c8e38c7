#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvel::vault {

struct VaultSession;  // vault/session.hpp: the open vault's database and key

// The one piece of shared, changing state: at most one open vault behind one lock. Every user
// holds the lock for the whole of its work on the vault; slow key work happens before taking it.
class AppState {
 public:
  AppState();
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Runs `work(VaultSession*)` under the lock; the pointer is null while no vault is open.
  template <class Work>
  auto with_session(Work work) {
    std::lock_guard lock(mutex_);
    return work(session_.get());
  }

  // Puts a new open vault in place of the old one in one hold of the lock, so no command ever
  // sees the state empty in between.
  void install(VaultSession session);

  void close();

  // Closes the open vault only when it is this one.
  void close_if_open(const std::string& vault_id);

  std::optional<std::string> current_vault_id();

 private:
  std::mutex mutex_;
  std::unique_ptr<VaultSession> session_;
  std::uint64_t openings_ = 0;
};

}  // namespace quorvel::vault
