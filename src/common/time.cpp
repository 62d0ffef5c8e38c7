/*
 * Reads the system clock, so a clock adjustment can make later values smaller.
 */
#include "common/time.hpp"

#include <chrono>

namespace quorvel {

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace quorvel
