#include "app/main_thread.hpp"

#include <glib.h>

namespace quorvel::app {

void run_on_main_thread(std::move_only_function<void()> work) {
  // Not g_main_context_invoke: it runs the work on the calling thread whenever no thread owns the
  // default context, which is the case after the loop has returned.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer queued) -> gboolean {
        (*static_cast<std::move_only_function<void()>*>(queued))();
        return G_SOURCE_REMOVE;
      },
      new std::move_only_function<void()>(std::move(work)),
      [](gpointer queued) { delete static_cast<std::move_only_function<void()>*>(queued); });
}

}  // namespace quorvel::app
