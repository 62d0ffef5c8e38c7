#pragma once

#include <type_traits>

#include "vault/module_errors.hpp"
#include "vault/session.hpp"

namespace quorvel::vault {

// Runs a command's whole work on the open vault under the state's lock, or fails with
// "vault locked" before looking at anything else.
template <class Work>
auto with_open_vault(AppState& state, Work work) -> std::invoke_result_t<Work, VaultSession&> {
  return state.with_session(
      [&](VaultSession* session) -> std::invoke_result_t<Work, VaultSession&> {
        if (session == nullptr) return std::unexpected(CmdError::locked());
        return work(*session);
      });
}

}  // namespace quorvel::vault
