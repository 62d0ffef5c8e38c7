#pragma once

#include <string>

#include "common/bytes.hpp"

namespace quorvel {

// Base58 with the Bitcoin alphabet, without version byte or checksum: each leading zero byte
// becomes a leading "1".
std::string base58_encode(ByteView bytes);

}  // namespace quorvel
