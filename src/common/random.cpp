#include "common/random.hpp"

#include <sodium.h>

#include <cstdlib>

namespace quorvel {
void ensure_sodium() {
  // sodium_init fails only when no entropy source exists.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

void fill_random(std::span<std::uint8_t> out) {
  ensure_sodium();
  randombytes_buf(out.data(), out.size());
}

Bytes random_bytes(std::size_t count) {
  Bytes out(count);
  fill_random(out);
  return out;
}

std::uint32_t random_u32() {
  ensure_sodium();
  return randombytes_random();
}

}  // namespace quorvel
