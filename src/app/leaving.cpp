// One way out of the application, however it is asked to end: "Quit Quorvel" in the tray, the
// window's close button, and SIGTERM, SIGHUP or SIGINT (a log-out or shutdown, `kill`, a closed
// terminal, Ctrl+C). Nothing typed is lost on the way.
//
// Who owns what:
// - The shell (this file) owns the leaving: one at a time, held in `Shell::leaving`. It asks the
//   page to finish its saves and waits for the answer without a time limit: a save queued behind
//   a long command (a folder import) is stored when that command ends, and meanwhile the page's
//   status reads "Saving…". Asked to end again while it waits, it asks the user whether to leave
//   without waiting. The application ends (or the window closes) only once the page answered
//   that everything is stored, or the user chose to leave without it.
// - The page (`window.__quorvelFinishSaves`, ui/src/state/pendingSaves.ts) owns the pending
//   saves: it waits until keys on their way have come, puts the typing batch's held keys in,
//   sends every scheduled save and answers once each has come back: "" when everything is
//   stored, else the question to ask about the save that failed.
// - The typing batch (ui/src/writing/typingBatch.ts) owns keys held back from a long text until
//   they are put in; the page's finishing empties it first.
// A failed save asks the user to try again or to leave without it; trying again and failing
// again keeps the application open. A signal has nobody to answer a question: it tries the
// failed saves once more and ends with what is stored. A second signal ends at once.
#include <glib-unix.h>

#include <csignal>
#include <memory>
#include <optional>
#include <utility>

#include "app/shell.hpp"

namespace quorvel::app {

// One request to end, from the first ask until the application goes on or stays.
struct Leaving {
  Shell* shell = nullptr;
  void (*then)(Shell&) = nullptr;
  bool may_ask = true;  // false once a signal asked: nobody may be there to answer
  bool retried = false;
  GtkDialog* box = nullptr;              // the question open now
  std::optional<std::string> answered;   // the page's answer, come while a question was open
};

namespace {

using LeavingRef = std::shared_ptr<Leaving>;

constexpr const char* kStillSaving = "Your last changes are still being saved. Wait for them, or leave without them?";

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

void quit(Shell& shell) { g_application_quit(G_APPLICATION(shell.application)); }

void close_window(Shell& shell) {
  if (shell.window != nullptr) gtk_window_close(shell.window);
}

// A leaving the user or the page answered after another took its place is over.
bool current(const LeavingRef& leaving) { return leaving->shell->leaving == leaving; }

void go_on(const LeavingRef& leaving) {
  Shell& shell = *leaving->shell;
  shell.leaving.reset();
  shell.saves_finished = true;
  leaving->then(shell);
}

// The unsaved text stays with the page; the user may try to leave again.
void stay(const LeavingRef& leaving) { leaving->shell->leaving.reset(); }

void ask_page(const LeavingRef& leaving, const char* script);

void ask_user(const LeavingRef& leaving, const MessageBox& box, void (*on_answer)(const LeavingRef&, bool leave)) {
  leaving->box = show_message_box(*leaving->shell, box, [leaving, on_answer](bool leave) {
    leaving->box = nullptr;
    if (current(leaving)) on_answer(leaving, leave);
  });
}

void on_page_question(const LeavingRef& leaving, const std::string& question);

void on_failure_answer(const LeavingRef& leaving, bool leave) {
  if (leave) return go_on(leaving);
  leaving->retried = true;
  ask_page(leaving, kRetrySaves);
}

void on_still_saving_answer(const LeavingRef& leaving, bool leave) {
  if (leave) return go_on(leaving);
  if (auto answered = std::exchange(leaving->answered, std::nullopt)) on_page_question(leaving, *answered);
}

void on_page_question(const LeavingRef& leaving, const std::string& question) {
  if (question.empty()) return go_on(leaving);
  if (!leaving->may_ask) {
    if (leaving->retried) return go_on(leaving);  // what could be stored is
    leaving->retried = true;
    return ask_page(leaving, kRetrySaves);
  }
  if (leaving->retried) return stay(leaving);
  ask_user(leaving, {.question = true, .message = question, .accept = "_Leave Without Saving", .decline = "_Try Again"},
           on_failure_answer);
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
  if (!current(leaving)) return;
  if (leaving->box != nullptr) {
    // The user is being asked whether to wait: the wait is over, so the question is answered.
    leaving->answered = question;
    gtk_dialog_response(leaving->box, GTK_RESPONSE_CANCEL);
    return;
  }
  on_page_question(leaving, question);
}

void ask_page(const LeavingRef& leaving, const char* script) {
  if (leaving->shell->view == nullptr) return go_on(leaving);
  webkit_web_view_call_async_javascript_function(leaving->shell->view, script, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_page_answer, new LeavingRef(leaving));
}

// `may_ask`: someone may be there to answer a question.
void leave(Shell& shell, void (*then)(Shell&), bool may_ask) {
  if (shell.saves_finished || shell.view == nullptr) return then(shell);
  if (shell.leaving == nullptr) {
    auto leaving = std::make_shared<Leaving>();
    leaving->shell = &shell;
    leaving->then = then;
    leaving->may_ask = may_ask;
    shell.leaving = leaving;
    return ask_page(leaving, kFinishSaves);
  }
  LeavingRef leaving = shell.leaving;
  if (!may_ask) {
    if (!leaving->may_ask) return go_on(leaving);
    leaving->may_ask = false;
    leaving->then = quit;
    // The safe answer to the open question: wait, or try the failed save again.
    if (leaving->box != nullptr) gtk_dialog_response(leaving->box, GTK_RESPONSE_CANCEL);
    return;
  }
  if (leaving->box != nullptr) return gtk_window_present(GTK_WINDOW(leaving->box));
  if (!leaving->may_ask) return;
  ask_user(leaving, {.question = true, .message = kStillSaving, .accept = "_Leave Without Saving", .decline = "_Wait"},
           on_still_saving_answer);
}

}  // namespace

void quit_after_pending_saves(Shell& shell) { leave(shell, quit, true); }

void quit_on_signal(Shell& shell) { leave(shell, quit, false); }

gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.saves_finished) return FALSE;
  leave(shell, close_window, true);
  return TRUE;  // closed once the saves are back
}

void end_on_signals(Shell& shell) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    g_unix_signal_add(signal, +[](gpointer data) -> gboolean {
      quit_on_signal(*static_cast<Shell*>(data));
      return G_SOURCE_CONTINUE;
    }, &shell);
  }
}

}  // namespace quorvel::app
