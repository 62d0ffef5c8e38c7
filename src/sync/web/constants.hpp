#pragma once

#include <string_view>

namespace quorvel::sync {

// The two texts below are part of the web vault's protocol: the web service derives the same keys
// from the same label and accepts only messages that start with the same prefix. They must equal
// the web service's values byte for byte; the loopback stand-in of the tests uses these constants.

// Signed by the identity key to derive the web vault's keys: 34 ASCII bytes, no terminator.
inline constexpr std::string_view kVaultKeyLabel = "quorvel-web-vault-key-derivation:1";
static_assert(kVaultKeyLabel.size() == 34);

// Starts the message of every authentication record; the time in milliseconds follows it.
inline constexpr std::string_view kAuthMessagePrefix = "quorvel-v1:";
static_assert(kAuthMessagePrefix.size() == 11 && kAuthMessagePrefix.back() == ':');

inline constexpr std::string_view kVaultEndpoint = "/api/vault";

}  // namespace quorvel::sync
