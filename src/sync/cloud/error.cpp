/*
 * Words the account sync's failures: fixed text for a missing backend or sign-in, a prefix and the
 * detail for most others, and for Api the status before the reply body.
 */
#include "sync/cloud/error.hpp"

#include <fmt/format.h>

namespace quorvel::sync {

SyncError SyncError::unreadable_rows(std::int64_t passed_over, std::int64_t sent) {
  return {Kind::UnreadableRows,
          fmt::format("{} logged changes could not be read and were not sent ({} sent)", passed_over, sent), 0};
}

std::string SyncError::message() const {
  switch (kind) {
    case Kind::NotConfigured:
      return "not configured";
    case Kind::NotSignedIn:
      return "not signed in";
    case Kind::Http:
      return "http: " + detail;
    case Kind::Api:
      return fmt::format("api: {} {}", status, detail);
    case Kind::Json:
      return "json: " + detail;
    case Kind::CredentialStore:
      return "keychain: " + detail;
    case Kind::UnreadableRows:
      return detail;
  }
  // Reached only if kind holds a value outside the enumerators, since each case above returns.
  return "http: " + detail;
}

}  // namespace quorvel::sync
