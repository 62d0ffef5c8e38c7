/*
 * Builds a GInputStream whose bytes arrive while it is being read. The append function queues
 * parts under a mutex and wakes the reader, which copies them out in order and sleeps when none
 * are left. The end function sets how the body finished, and a read looks at that only once the
 * queue is empty, so parts queued earlier are still delivered. Closing drops unread parts, and
 * finalizing reports the byte total to the heap helper.
 */
#include "app/growing_stream.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "ipc/heap.hpp"

namespace quorvel::app {
namespace {

struct Growing {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::string> parts;
  std::size_t offset = 0;  // read from the first part
  std::size_t total = 0;   // every byte appended
  bool ended = false;
  bool finished = false;
  bool closed = false;  // nobody reads any more: parts still arriving are dropped
};

struct QuorvelGrowingStream {
  GInputStream parent;
  // GObject hands out zeroed memory and runs no C++ constructors, so the mutex and the queue live
  // in a separate object, created in init and deleted in finalize.
  Growing* growing;
};

struct QuorvelGrowingStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QuorvelGrowingStream, quorvel_growing_stream, G_TYPE_INPUT_STREAM)

Growing& growing_of(GInputStream* stream) {
  return *G_TYPE_CHECK_INSTANCE_CAST(stream, quorvel_growing_stream_get_type(), QuorvelGrowingStream)->growing;
}

void wake_on_cancel(GCancellable*, gpointer data) {
  auto* growing = static_cast<Growing*>(data);
  // Without the lock, a cancel could fall between the reader's check of its condition and its
  // going to sleep, and the wake-up would be lost.
  std::lock_guard lock(growing->mutex);
  growing->arrived.notify_all();
}

gssize read_parts(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  Growing& growing = growing_of(stream);
  // Connected before the lock is taken: a handler run at once, for a read already cancelled,
  // takes the lock itself.
  const gulong handler =
      cancellable ? g_cancellable_connect(cancellable, G_CALLBACK(wake_on_cancel), &growing, nullptr) : 0;
  gssize read = 0;
  {
    std::unique_lock lock(growing.mutex);
    growing.arrived.wait(lock, [&] {
      return !growing.parts.empty() || growing.ended || g_cancellable_is_cancelled(cancellable);
    });
    auto* out = static_cast<char*>(buffer);
    // Cancelling wins over waiting data: the read fails, and the queued parts and the offset stay
    // as they were.
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) {
      read = -1;
    } else if (!growing.parts.empty()) {
      // Fills the buffer across part borders. With count 10 and parts of 4 and 8 bytes, it takes
      // 4, drops the first part, takes 6 and leaves offset at 6; the next read starts with the
      // remaining 2.
      while (static_cast<gsize>(read) < count && !growing.parts.empty()) {
        const std::string& part = growing.parts.front();
        const std::size_t taken = std::min(count - static_cast<gsize>(read), part.size() - growing.offset);
        std::memcpy(out + read, part.data() + growing.offset, taken);
        read += static_cast<gssize>(taken);
        growing.offset += taken;
        if (growing.offset == part.size()) {
          growing.parts.pop_front();
          growing.offset = 0;
        }
      }
    } else if (!growing.finished) {
      // Here the queue is empty and the body has ended. If it ended finished, read stays 0, which
      // GIO takes as the end of the stream.
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, "the reply broke off");
      read = -1;
    }
  }
  // Disconnecting waits for a running handler, and that handler needs the mutex, so this must come
  // after the lock is released or both would wait forever.
  if (handler != 0) g_cancellable_disconnect(cancellable, handler);
  return read;
}

gboolean close_parts(GInputStream* stream, GCancellable*, GError**) {
  Growing& growing = growing_of(stream);
  std::lock_guard lock(growing.mutex);
  growing.parts.clear();
  growing.offset = 0;
  growing.closed = true;
  return TRUE;
}

void finalize_growing(GObject* object) {
  auto* stream = G_TYPE_CHECK_INSTANCE_CAST(object, quorvel_growing_stream_get_type(), QuorvelGrowingStream);
  // Copied out first, because the state is deleted next and the parent's finalize comes before the
  // total is used.
  const std::size_t total = stream->growing->total;
  delete stream->growing;
  G_OBJECT_CLASS(quorvel_growing_stream_parent_class)->finalize(object);
  // The parts were freed one by one as they were read; together they were a large reply.
  ipc::release_freed_heap(total);
}

void quorvel_growing_stream_class_init(QuorvelGrowingStreamClass* type) {
  G_OBJECT_CLASS(type)->finalize = finalize_growing;
  G_INPUT_STREAM_CLASS(type)->read_fn = read_parts;
  G_INPUT_STREAM_CLASS(type)->close_fn = close_parts;
}

void quorvel_growing_stream_init(QuorvelGrowingStream* stream) { stream->growing = new Growing(); }

}  // namespace

GInputStream* growing_stream_new() {
  return G_INPUT_STREAM(g_object_new(quorvel_growing_stream_get_type(), nullptr));
}

void growing_stream_append(GInputStream* stream, std::string part) {
  // An empty part alone in the queue would make a read return 0, which means end of stream.
  if (part.empty()) return;
  Growing& growing = growing_of(stream);
  {
    std::lock_guard lock(growing.mutex);
    if (growing.closed) return;
    growing.total += part.size();
    growing.parts.push_back(std::move(part));
  }
  growing.arrived.notify_all();
}

void growing_stream_end(GInputStream* stream, bool finished) {
  Growing& growing = growing_of(stream);
  {
    std::lock_guard lock(growing.mutex);
    // Both flags change under one lock, so a reader that sees the end also sees whether it was a
    // finished one.
    growing.ended = true;
    growing.finished = finished;
  }
  growing.arrived.notify_all();
}

}  // namespace quorvel::app
