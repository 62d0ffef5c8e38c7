#pragma once

#include <functional>

namespace quorvel::app {

// Queues `work` for the main loop, from any thread. It never runs in place: the page and GTK are
// only touched on the main thread, and once the loop has ended (at quit, while the command thread
// finishes) queued work simply never runs.
void run_on_main_thread(std::move_only_function<void()> work);

}  // namespace quorvel::app
