// The body of a reply that is still being written, read as the web view reads it.
#include "app/growing_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quorvel::app {
namespace {

struct Read {
  std::string bytes;
  GError* error = nullptr;
  ~Read() { g_clear_error(&error); }
};

// Reads until the end or an error, blocking as GLib's worker threads do.
void read_all(GInputStream* stream, Read& read, GCancellable* cancellable = nullptr) {
  char buffer[7];  // smaller than a part, so reads end inside parts and across them
  while (true) {
    const gssize got = g_input_stream_read(stream, buffer, sizeof buffer, cancellable, &read.error);
    if (got <= 0) return;
    read.bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

TEST(GrowingStream, PartsWrittenOnAnotherThreadAreReadInOrderToTheEnd) {
  for (const bool finished : {true, false}) {
    GInputStream* stream = growing_stream_new();
    std::string expected;
    std::thread writer([&] {
      for (int i = 0; i < 200; ++i) {
        std::string part = std::to_string(i) + std::string(static_cast<std::size_t>(i % 13), '.');
        expected += part;
        growing_stream_append(stream, std::move(part));
      }
      growing_stream_append(stream, "");
      growing_stream_end(stream, finished);
    });
    Read read;
    read_all(stream, read);
    writer.join();
    EXPECT_EQ(read.bytes, expected);
    if (finished) {
      EXPECT_EQ(read.error, nullptr);
    } else {
      // Broken off: the page must see an error, never a short body that may still parse.
      ASSERT_NE(read.error, nullptr);
      EXPECT_TRUE(g_error_matches(read.error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE));
    }
    g_object_unref(stream);
  }
}

TEST(GrowingStream, ACancelledReadStopsWaiting) {
  GInputStream* stream = growing_stream_new();
  GCancellable* cancellable = g_cancellable_new();
  std::thread canceller([&] { g_cancellable_cancel(cancellable); });
  Read read;
  read_all(stream, read, cancellable);  // nothing is ever written: only the cancel can end this
  canceller.join();
  ASSERT_NE(read.error, nullptr);
  EXPECT_TRUE(g_error_matches(read.error, G_IO_ERROR, G_IO_ERROR_CANCELLED));
  g_object_unref(cancellable);
  g_object_unref(stream);
}

// The web view reads asynchronously from its main loop; a stream that cannot be polled is read
// on GLib's worker threads, which may wait in the read for the next part.
struct AsyncRead {
  std::string bytes;
  bool ended = false;
  bool waiting = false;
};

void on_bytes(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<AsyncRead*>(data);
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
  gsize size = 0;
  const auto* chunk = static_cast<const char*>(bytes != nullptr ? g_bytes_get_data(bytes, &size) : nullptr);
  if (size == 0) read->ended = true;
  else read->bytes.append(chunk, size);
  if (bytes != nullptr) g_bytes_unref(bytes);
  read->waiting = false;
}

TEST(GrowingStream, AsynchronousReadsFromAMainLoopGetEveryPart) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GInputStream* stream = growing_stream_new();
  std::string expected;
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) {
      std::string part(10000, static_cast<char>('a' + i % 26));
      expected += part;
      growing_stream_append(stream, std::move(part));
    }
    growing_stream_end(stream, true);
  });
  AsyncRead read;
  while (!read.ended) {
    read.waiting = true;
    g_input_stream_read_bytes_async(stream, 8192, G_PRIORITY_DEFAULT, nullptr, on_bytes, &read);
    while (read.waiting) g_main_context_iteration(context, TRUE);
  }
  writer.join();
  EXPECT_EQ(read.bytes, expected);
  g_object_unref(stream);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace quorvel::app
