// Quitting and closing the window wait for the page's saves: text typed in the moments before
// would otherwise be lost with the process. When a note's last save failed, the user is asked
// whether to try it again or to leave without it; trying again and failing again keeps the
// application open. Each wait for the page is bounded, so a page that does not answer never
// keeps the application from ending.
#include <memory>

#include "app/shell.hpp"

namespace quorvel::app {
namespace {

constexpr guint kSaveWaitMs = 2000;

// Each resolves with "" once everything typed is stored, else with the question to ask; a page
// without the hooks answers "" at once.
constexpr const char* kFinishSaves =
    "const finish = window.__quorvelFinishSaves;"
    "const question = typeof finish === 'function' ? await finish() : '';"
    "return typeof question === 'string' ? question : '';";
constexpr const char* kRetrySaves =
    "const retry = window.__quorvelRetrySaves;"
    "const question = typeof retry === 'function' ? await retry() : '';"
    "return typeof question === 'string' ? question : '';";

struct Leaving {
  Shell* shell;
  void (*then)(Shell&);
  bool waiting = false;  // for the page's answer, until it comes or the time limit passes
  bool retried = false;
  guint timer = 0;
};
using LeavingRef = std::shared_ptr<Leaving>;

void go_on(const LeavingRef& leaving) {
  leaving->shell->finishing_saves = false;
  leaving->shell->saves_finished = true;
  leaving->then(*leaving->shell);
}

// The unsaved text stays with the page; the user may try to leave again.
void stay(const LeavingRef& leaving) { leaving->shell->finishing_saves = false; }

void ask_page(const LeavingRef& leaving, const char* script);

void ask_user(const LeavingRef& leaving, const std::string& question) {
  MessageBox box{.question = true, .message = question, .accept = "_Leave Without Saving", .decline = "_Try Again"};
  show_message_box(*leaving->shell, box, [leaving](bool leave) {
    if (leave) {
      go_on(leaving);
    } else {
      leaving->retried = true;
      ask_page(leaving, kRetrySaves);
    }
  });
}

void on_page_answer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LeavingRef> held(static_cast<LeavingRef*>(data));
  LeavingRef leaving = *held;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::string question;
  if (value != nullptr && jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    question = text;
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  g_clear_error(&error);
  if (!leaving->waiting) return;  // the time limit went on already
  leaving->waiting = false;
  if (leaving->timer != 0) g_source_remove(leaving->timer);
  leaving->timer = 0;
  if (question.empty()) {
    go_on(leaving);
  } else if (leaving->retried) {
    stay(leaving);
  } else {
    ask_user(leaving, question);
  }
}

gboolean on_wait_over(gpointer data) {
  LeavingRef leaving = *static_cast<LeavingRef*>(data);
  leaving->timer = 0;
  if (leaving->waiting) {
    leaving->waiting = false;
    go_on(leaving);
  }
  return G_SOURCE_REMOVE;
}

void ask_page(const LeavingRef& leaving, const char* script) {
  if (leaving->shell->view == nullptr) return go_on(leaving);
  leaving->waiting = true;
  leaving->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kSaveWaitMs, on_wait_over, new LeavingRef(leaving),
                                      [](gpointer data) { delete static_cast<LeavingRef*>(data); });
  webkit_web_view_call_async_javascript_function(leaving->shell->view, script, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_page_answer, new LeavingRef(leaving));
}

}  // namespace

void after_pending_saves(Shell& shell, void (*then)(Shell&)) {
  if (shell.saves_finished || shell.view == nullptr) {
    then(shell);
    return;
  }
  if (shell.finishing_saves) return;  // already waiting or asking; the first request goes on when done
  shell.finishing_saves = true;
  ask_page(std::make_shared<Leaving>(Leaving{&shell, then}), kFinishSaves);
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
