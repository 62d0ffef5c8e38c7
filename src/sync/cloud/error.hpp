#pragma once

#include <cstdint>
#include <string>

#include "common/result.hpp"
#include "errors/cmd_error.hpp"

namespace quorvel::sync {

// The account sync's failures; the command error shows them behind "sync: ".
struct SyncError {
  enum class Kind { NotConfigured, NotSignedIn, Http, Api, Json, CredentialStore, UnreadableRows };
  Kind kind;
  std::string detail;  // Http, Json, CredentialStore: the description; Api: the reply body; UnreadableRows: the counts
  std::uint16_t status = 0;  // Api only

  static SyncError not_configured() { return {Kind::NotConfigured, {}, 0}; }
  static SyncError not_signed_in() { return {Kind::NotSignedIn, {}, 0}; }
  static SyncError http(std::string text) { return {Kind::Http, std::move(text), 0}; }
  static SyncError api(std::uint16_t status, std::string body) { return {Kind::Api, std::move(body), status}; }
  static SyncError json(std::string text) { return {Kind::Json, std::move(text), 0}; }
  static SyncError store(std::string text) { return {Kind::CredentialStore, std::move(text), 0}; }
  // Logged changes passed over because their columns do not read, after the others were sent.
  static SyncError unreadable_rows(std::int64_t passed_over, std::int64_t sent);

  std::string message() const;
};

template <class T>
using SyncResult = Result<T, SyncError>;

}  // namespace quorvel::sync

namespace quorvel {

template <>
struct CmdCodeOf<sync::SyncError> {
  static constexpr CmdCode value = CmdCode::Sync;
};

}  // namespace quorvel
