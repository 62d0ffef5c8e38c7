#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel {

// SipHash-1-3 (one compression round, three finalization rounds) of the bytes under the 128-bit
// key (k0, k1). libsodium only offers SipHash-2-4, whose values differ.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace quorvel
