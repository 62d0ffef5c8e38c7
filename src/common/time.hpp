#pragma once

#include <cstdint>

namespace quorvel {

// Wall-clock time in whole milliseconds since the Unix epoch.
std::int64_t now_ms();

}  // namespace quorvel
