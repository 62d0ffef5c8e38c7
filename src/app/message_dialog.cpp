// The page's confirmations and alerts as the desktop's own message boxes. The request waits
// for the answer; the window keeps running meanwhile.
#include <algorithm>
#include <vector>

#include "app/shell.hpp"
#include "ipc/args.hpp"

namespace quorvel::app {
namespace {

struct PendingMessage {
  Shell* shell;
  WebKitURISchemeRequest* request;
  bool question;
};

// The boxes shown now, oldest first; only the main thread touches the list.
std::vector<GtkDialog*>& open_boxes() {
  static std::vector<GtkDialog*> boxes;
  return boxes;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingMessage*>(data);
  const char* answer = "null";
  if (pending->question) answer = response == GTK_RESPONSE_OK ? "true" : "false";
  finish_json(pending->request, *pending->shell, 200, answer);
  g_object_unref(pending->request);
  delete pending;
  std::erase(open_boxes(), dialog);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void run_message_dialog(Shell& shell, WebKitURISchemeRequest* request, bool question, const std::string& message) {
  GtkWidget* dialog = gtk_message_dialog_new(
      shell.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_WARNING, question ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
      message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), shell.config.product_name.c_str());
  // Enter must not destroy data by accident: the safe answer is the default.
  if (question) gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  g_object_ref(request);
  auto* pending = new PendingMessage{&shell, request, question};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  open_boxes().push_back(GTK_DIALOG(dialog));
  gtk_widget_show(dialog);
}

std::optional<std::string> answer_message_dialog(bool accept) {
  if (open_boxes().empty()) return std::nullopt;
  GtkDialog* dialog = open_boxes().front();
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string shown = text != nullptr ? text : "";
  g_free(text);
  gtk_dialog_response(dialog, accept ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
  return shown;
}

}  // namespace quorvel::app
