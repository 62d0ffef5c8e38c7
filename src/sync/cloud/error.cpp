#include "sync/cloud/error.hpp"

#include <fmt/format.h>

namespace quorvel::sync {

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
  }
  return "http: " + detail;
}

}  // namespace quorvel::sync
