/*
 * Turns the reason a request was refused into the sentence the page shows, with the command and
 * key names placed in it.
 */
#include "ipc/ipc_error.hpp"

#include <fmt/core.h>

namespace quorvel::ipc {

std::string IpcError::message() const {
  switch (kind) {
    case Kind::NotFound:
      return fmt::format("Command {} not found", command);
    case Kind::MissingKey:
      return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key,
                         command, command, key);
    case Kind::WrongKind:
      return fmt::format("invalid args `{}` for command `{}`: {}", key, command, description);
    case Kind::BytesPayload:
      return fmt::format(
          "invalid args `{}` for command `{}`: command {} expected a value for key {} but the IPC call "
          "used a bytes payload",
          key, command, command, key);
  }
  // Every enumerator returns above, so this answers only a kind holding some other value.
  return "invalid args";
}

}  // namespace quorvel::ipc
