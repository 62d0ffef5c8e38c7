// The page's confirmations and alerts, and the application's own questions, as the desktop's
// message boxes. The request waits for the answer; the window keeps running meanwhile.
#include <algorithm>
#include <vector>

#include "app/shell.hpp"
#include "ipc/args.hpp"

namespace quorvel::app {
namespace {

struct PendingMessage {
  std::function<void(bool)> answered;
};

// The boxes shown now, oldest first; only the main thread touches the list.
std::vector<GtkDialog*>& open_boxes() {
  static std::vector<GtkDialog*> boxes;
  return boxes;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingMessage*>(data);
  std::erase(open_boxes(), dialog);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->answered(response == GTK_RESPONSE_OK);
  delete pending;
}

}  // namespace

GtkDialog* show_message_box(Shell& shell, const MessageBox& box, std::function<void(bool accepted)> answered) {
  GtkWidget* dialog = gtk_message_dialog_new(
      shell.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      box.question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_WARNING, box.question ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
      box.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), shell.config.product_name.c_str());
  if (box.question) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), box.decline.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), box.accept.c_str(), GTK_RESPONSE_OK);
    // Enter must not destroy data by accident: the safe answer is the default.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  }
  auto* pending = new PendingMessage{std::move(answered)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  open_boxes().push_back(GTK_DIALOG(dialog));
  gtk_widget_show(dialog);
  return GTK_DIALOG(dialog);
}

void run_message_dialog(Shell& shell, WebKitURISchemeRequest* request, const MessageBox& box) {
  g_object_ref(request);
  show_message_box(shell, box, [&shell, request, question = box.question](bool accepted) {
    finish_json(request, shell, 200, question ? (accepted ? "true" : "false") : "null");
    g_object_unref(request);
  });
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
