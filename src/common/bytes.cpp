/*
 * Zeroes memory through libsodium; null or empty ranges are left alone.
 */
#include "common/bytes.hpp"

#include <sodium.h>

namespace quorvel {

void wipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size > 0) sodium_memzero(data, size);
}

}  // namespace quorvel
