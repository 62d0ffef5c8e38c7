/*
 * Swaps, closes and reads the single session pointer, with the lock held wherever it is touched.
 */
#include "vault/app_state.hpp"

#include "vault/session.hpp"

namespace quorvel::vault {

// Defined here, where VaultSession is complete, because destroying the unique_ptr needs the whole
// type.
AppState::AppState() = default;
AppState::~AppState() = default;

void AppState::install(VaultSession session) {
  std::lock_guard lock(mutex_);
  session_.reset();
  session_ = std::make_unique<VaultSession>(std::move(session));
  // Each install takes a new number, so a reopened vault can be told from its earlier opening.
  session_->opening = ++openings_;
}

void AppState::close() {
  std::lock_guard lock(mutex_);
  session_.reset();
}

void AppState::close_if_open(const std::string& vault_id) {
  std::lock_guard lock(mutex_);
  if (session_ && session_->vault_id == vault_id) session_.reset();
}

std::optional<std::string> AppState::current_vault_id() {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  return session_->vault_id;
}

}  // namespace quorvel::vault
