/*
 * Builds the text of an error: some kinds pass their detail on unchanged, some put a prefix before
 * it, so an Io error with "disk full" reads "io: disk full", and the last three have fixed texts.
 */
#include "vault/cmd_error.hpp"

namespace quorvel::vault {

std::string CmdError::message() const {
  switch (kind) {
    case Kind::Db:
    case Kind::Crypto:
    case Kind::Doc:
    case Kind::Keychain:
    case Kind::Recovery:
    case Kind::Message:
      return detail;
    case Kind::Identity:
      return "identity: " + detail;
    case Kind::Vaults:
      return "vaults: " + detail;
    case Kind::Sync:
      return "sync: " + detail;
    case Kind::WebSync:
      return "web sync: " + detail;
    case Kind::Io:
      return "io: " + detail;
    case Kind::Locked:
      return "vault locked";
    case Kind::NotFound:
      return "note not found";
    case Kind::NoQuickUnlock:
      return "no saved quick-unlock";
  }
  // Reached only when the kind holds none of the listed values.
  return detail;
}

}  // namespace quorvel::vault
