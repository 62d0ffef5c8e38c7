/*
 * Turns an error's code and detail into the text the user reads: some details stand alone, others
 * get a prefix naming their area, and three fixed states ignore the detail.
 */
#include "errors/cmd_error.hpp"

namespace quorvel {

std::string CmdError::message() const {
  switch (code) {
    case CmdCode::Db:
    case CmdCode::Crypto:
    case CmdCode::Doc:
    case CmdCode::Keychain:
    case CmdCode::Recovery:
    case CmdCode::Message:
      return detail;
    case CmdCode::Identity:
      return "identity: " + detail;
    case CmdCode::Vaults:
      return "vaults: " + detail;
    case CmdCode::Sync:
      return "sync: " + detail;
    case CmdCode::WebSync:
      return "web sync: " + detail;
    case CmdCode::Io:
      return "io: " + detail;
    case CmdCode::Locked:
      return "vault locked";
    case CmdCode::NotFound:
      return "note not found";
    case CmdCode::NoQuickUnlock:
      return "no saved quick-unlock";
  }
  // Reached only by a value outside the enumerators, since the switch names each of them.
  return detail;
}

}  // namespace quorvel
