#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/bytes.hpp"
#include "ipc/args.hpp"

namespace quorvel::ipc {

// For commands whose arguments are secrets (passphrases, recovery phrases): the copies our code
// makes of them on the way to the handler are overwritten once the command is done, so they do
// not linger in freed memory after the vault is locked.

// Reads a body as Payload::from_body does, overwriting the parser's own buffer after each string.
Payload secret_payload_from_body(std::string_view body);

// Overwrites every string value where it lies; lengths stay. Keys are left: they are the
// commands' fixed argument names, and the tree's order depends on them.
void wipe_strings(nlohmann::json& value);
void wipe_payload(Payload& payload);

inline void wipe_value(std::string& text) { wipe(text.data(), text.size()); }
inline void wipe_value(std::optional<std::string>& text) {
  if (text) wipe_value(*text);
}
inline void wipe_value(std::vector<std::string>& texts) {
  for (auto& text : texts) wipe_value(text);
}
inline void wipe_value(std::optional<std::vector<std::string>>& texts) {
  if (texts) wipe_value(*texts);
}
template <class Plain>
void wipe_value(Plain&) {}

template <class... Values>
void wipe_values(std::tuple<Values...>& values) {
  std::apply([](auto&... value) { (wipe_value(value), ...); }, values);
}

}  // namespace quorvel::ipc
