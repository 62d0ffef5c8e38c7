// Quitting and closing the window wait for the page's saves: text typed in the moments before
// would otherwise be lost with the process. The wait is bounded, so a page that does not answer
// never keeps the application from ending.
#include "app/shell.hpp"

namespace quorvel::app {
namespace {

constexpr guint kSaveWaitMs = 2000;

// Resolves once the page's pending saves have come back; a page without the hook answers at once.
constexpr const char* kFinishSaves =
    "const finish = window.__quorvelFinishSaves;"
    "if (typeof finish === 'function') await finish();"
    "return true;";

// Shared by the page's answer and the time limit: whichever comes first goes on, the other only
// lets go of its reference.
struct Leaving {
  Shell* shell;
  void (*then)(Shell&);
  int references = 2;
  bool done = false;
  guint timer = 0;
};

void go_on(Leaving* leaving) {
  if (!leaving->done) {
    leaving->done = true;
    leaving->shell->saves_finished = true;
    leaving->then(*leaving->shell);
  }
  if (--leaving->references == 0) delete leaving;
}

void on_saves_finished(GObject* view, GAsyncResult* result, gpointer data) {
  auto* leaving = static_cast<Leaving*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  g_clear_error(&error);
  if (leaving->timer != 0 && !leaving->done) {
    g_source_remove(leaving->timer);
    leaving->timer = 0;
    --leaving->references;  // the time limit will not fire
  }
  go_on(leaving);
}

gboolean on_wait_over(gpointer data) {
  auto* leaving = static_cast<Leaving*>(data);
  leaving->timer = 0;
  go_on(leaving);
  return G_SOURCE_REMOVE;
}

}  // namespace

void after_pending_saves(Shell& shell, void (*then)(Shell&)) {
  if (shell.saves_finished || shell.view == nullptr) {
    then(shell);
    return;
  }
  if (shell.finishing_saves) return;  // already waiting; the first request goes on when done
  shell.finishing_saves = true;
  auto* leaving = new Leaving{&shell, then};
  leaving->timer = g_timeout_add(kSaveWaitMs, on_wait_over, leaving);
  webkit_web_view_call_async_javascript_function(shell.view, kFinishSaves, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_saves_finished, leaving);
}

void quit_after_pending_saves(Shell& shell) {
  after_pending_saves(shell, [](Shell& leaving) { g_application_quit(G_APPLICATION(leaving.application)); });
}

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.saves_finished) return FALSE;
  after_pending_saves(shell, [](Shell& leaving) {
    if (leaving.window != nullptr) gtk_window_close(leaving.window);
  });
  return TRUE;  // closed once the saves are back
}

}  // namespace quorvel::app
