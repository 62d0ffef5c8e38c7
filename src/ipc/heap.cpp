/*
 * Hands freed heap memory back to the system after large replies, on glibc only.
 */
#include "ipc/heap.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quorvel::ipc {

void release_freed_heap(std::size_t reply_bytes) {
  if (reply_bytes < kLargeReplyBytes) return;
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace quorvel::ipc
