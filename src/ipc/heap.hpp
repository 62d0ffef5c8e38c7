#pragma once

#include <cstddef>

namespace quorvel::ipc {

// Replies of this size or more are large: the work behind them leaves megabytes of freed heap.
inline constexpr std::size_t kLargeReplyBytes = std::size_t{1} << 20;

// After a large reply, hands the heap pages that are free again back to the system, so that
// listing a big vault once does not keep its peak for the rest of the session.
void release_freed_heap(std::size_t reply_bytes);

}  // namespace quorvel::ipc
