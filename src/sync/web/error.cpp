/*
 * Renders a web vault failure as text chosen by its kind; Api alone shows the status, so 404 with
 * body "x" reads "api 404: x".
 */
#include "sync/web/error.hpp"

#include <fmt/format.h>

namespace quorvel::sync {

std::string WebSyncError::message() const {
  switch (kind) {
    case Kind::InvalidSeedLength:
      return "invalid seed length";
    case Kind::Http:
      return fmt::format("http: {}", detail);
    case Kind::Api:
      return fmt::format("api {}: {}", status, detail);
    case Kind::Json:
      return fmt::format("json: {}", detail);
    case Kind::Base64:
      return fmt::format("base64: {}", detail);
    case Kind::DecryptFailed:
      return "decrypt failed";
    case Kind::Blake2:
      return fmt::format("blake2: {}", detail);
    case Kind::VaultChanged:
      return "vault changed during sync";
  }
  // Reached only when kind holds a value outside the enumeration.
  return "unknown";
}

}  // namespace quorvel::sync
