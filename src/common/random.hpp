#pragma once

#include <cstdint>
#include <span>

#include "common/bytes.hpp"

namespace quorvel {

// libsodium asks to be initialised before use; idempotent and thread-safe. Ends the process when
// the system has no entropy source.
void ensure_sodium();

// Bytes from the operating system's cryptographically secure source.
void fill_random(std::span<std::uint8_t> out);
Bytes random_bytes(std::size_t count);
std::uint32_t random_u32();

}  // namespace quorvel
