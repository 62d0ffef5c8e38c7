// The page's alert, confirm and prompt as the desktop's own dialogs: titled with the application's
// name rather than the page's address, modal to the window, and answered without blocking the
// main loop.
#include "app/shell.hpp"

namespace quorvel::app {
namespace {

// Carries a dialog from the signal that opened it to its answer; on_response frees it.
struct PendingDialog {
  WebKitScriptDialog* dialog;  // one reference held until the answer is given
  GtkEntry* entry;             // the prompt's field, or null
};

// Takes the user's answer back to the page. Closing the window or pressing Escape arrives here as
// a response other than OK, so it counts as a refusal. The entry belongs to the window, so its
// text is read before the window is destroyed.
void on_response(GtkDialog* window, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(pending->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(pending->dialog, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A cancelled prompt answers null: leaving the text unset does that.
      if (accepted && pending->entry != nullptr) {
        webkit_script_dialog_prompt_set_text(pending->dialog, gtk_entry_get_text(pending->entry));
      }
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  // Closing lets the page's script go on with whatever answer is set by now, so it follows the
  // switch and precedes the release of our reference.
  webkit_script_dialog_close(pending->dialog);
  webkit_script_dialog_unref(pending->dialog);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(window));
}

// Builds the dialog and returns at once. TRUE tells WebKit the request is handled here, and the
// reference kept in PendingDialog holds it open, so the script waits for on_response while the
// main loop keeps running.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;

  GtkWidget* window = gtk_dialog_new_with_buttons(
      shell.config.product_name.c_str(), shell.window,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), nullptr, nullptr);
  if (asks) gtk_dialog_add_button(GTK_DIALOG(window), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(window), "_OK", GTK_RESPONSE_OK);
  // GTK looks for the default among the buttons already added, so this follows the OK button.
  gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(window));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 10);
  GtkWidget* message = gtk_label_new(webkit_script_dialog_get_message(dialog));
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  // A long message wraps at about 60 characters and grows downwards; the user could not widen the
  // window, as it is not resizable.
  gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  gtk_label_set_selectable(GTK_LABEL(message), TRUE);
  gtk_box_pack_start(GTK_BOX(content), message, FALSE, FALSE, 0);

  GtkEntry* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_text(entry, webkit_script_dialog_prompt_get_default_text(dialog));
    // Enter in the field gives the default response, OK.
    gtk_entry_set_activates_default(entry, TRUE);
    gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(entry), FALSE, FALSE, 0);
  }

  auto* pending = new PendingDialog{webkit_script_dialog_ref(dialog), entry};
  g_signal_connect(window, "response", G_CALLBACK(on_response), pending);
  gtk_widget_show_all(window);
  // The selectable message label can take the focus too and stands first, so the field is given it
  // explicitly.
  if (entry != nullptr) gtk_widget_grab_focus(GTK_WIDGET(entry));
  return TRUE;
}

}  // namespace

void handle_script_dialogs(Shell& shell) {
  g_signal_connect(shell.view, "script-dialog", G_CALLBACK(on_script_dialog), &shell);
}

}  // namespace quorvel::app
