#pragma once

#include <gio/gio.h>

#include <string>

namespace quorvel::app {

// A reply body that grows while it is read. One thread appends parts; the web view's reads of a
// stream it cannot poll run on GLib's worker threads, which wait here until a part or the end
// arrives. A body ended unfinished fails the read that reaches its end, so the page sees a broken
// reply, never a short one that parses.
GInputStream* growing_stream_new();
void growing_stream_append(GInputStream* stream, std::string part);
void growing_stream_end(GInputStream* stream, bool finished);

}  // namespace quorvel::app
