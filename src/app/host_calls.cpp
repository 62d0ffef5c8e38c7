/*
 * Answers the calls the page makes to the host itself: window moves, dialogs, dropped files, the
 * clipboard and test hooks. The call's name picks a branch, which decodes its arguments one at a
 * time and replies with status 400 at the first that fails. Window calls reply at once. A file
 * dialog takes its own reference to the request and replies from its response handler, so the main
 * loop keeps running while the user chooses.
 */
#include "app/shell.hpp"
#include "ipc/args.hpp"

namespace quorvel::app {
namespace {

// Carried from run_dialog to on_dialog_response, which deletes it. It stands for one reference to
// the request, released after the reply.
struct DialogRequest {
  Shell* shell;
  WebKitURISchemeRequest* request;
};

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<DialogRequest*>(data);
  // Stays null when the user cancels or the accepted choice has no local path. Both reply with
  // status 200, so the page must check the value, not the status.
  nlohmann::json chosen = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::string(path);
      g_free(path);
    }
  }
  finish_json(pending->request, *pending->shell, 200, ipc::json_text(chosen));
  g_object_unref(pending->request);
  delete pending;
  // A native chooser is not a widget owned by a parent window: the reference from its creation is
  // ours to drop.
  g_object_unref(dialog);
}

// The native chooser answers later; the request waits for it, the window does not.
struct FileFilter {
  std::string name;
  // Written without the dot: run_dialog puts "*." in front, so "txt" becomes the pattern "*.txt".
  std::string extension;
};

void run_dialog(Shell& shell, WebKitURISchemeRequest* request, GtkFileChooserAction action,
                const std::optional<std::string>& title, const std::optional<std::string>& default_name,
                const std::optional<FileFilter>& filter = std::nullopt) {
  const char* fallback = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "Save" : "Choose a folder";
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title ? title->c_str() : fallback, shell.window, action, nullptr, nullptr);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (default_name) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), default_name->c_str());
  }
  if (filter) {
    GtkFileFilter* files = gtk_file_filter_new();
    gtk_file_filter_set_name(files, filter->name.c_str());
    gtk_file_filter_add_pattern(files, ("*." + filter->extension).c_str());
    // The filter starts with a floating reference that the chooser takes over, so it is not
    // released here.
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), files);
  }
  // The caller drops its own reference as soon as handle_host_call returns, long before the user
  // answers.
  g_object_ref(request);
  auto* pending = new DialogRequest{&shell, request};
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// The page asks for a window move after its mouse-down; a quick click has let go by then. A move
// started from a released press would follow the pointer with no button held (a window manager
// waits for a release that already came), so the button must still be down now.
bool press_still_held(const Shell& shell) {
  // Double and triple clicks have event types of their own, so they do not count as a press here.
  if (shell.last_press == nullptr || shell.window == nullptr ||
      gdk_event_get_event_type(shell.last_press) != GDK_BUTTON_PRESS) {
    return false;
  }
  guint button = 0;
  GdkDevice* device = gdk_event_get_device(shell.last_press);
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(shell.window));
  // GDK has state masks for buttons 1 to 5 only; the range check also keeps the shift below from
  // being negative.
  if (!gdk_event_get_button(shell.last_press, &button) || button < 1 || button > 5 || device == nullptr ||
      window == nullptr) {
    return false;
  }
  GdkModifierType state = static_cast<GdkModifierType>(0);
  // Asks for the device's state now; the state stored in the event is from the moment of the
  // press. Button 3 shifts the first mask by 2, which gives GDK_BUTTON3_MASK.
  gdk_window_get_device_position(window, device, nullptr, nullptr, &state);
  return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

void reply_error(WebKitURISchemeRequest* request, const Shell& shell, const ipc::IpcError& error) {
  finish_json(request, shell, 400, ipc::json_text(error.message()));
}

}  // namespace

// The request must stay alive for the length of this call. A branch that replies later needs a
// reference of its own.
void handle_host_call(Shell& shell, WebKitURISchemeRequest* request, const std::string& name,
                      const std::string& body) {
  ipc::Payload payload = ipc::Payload::from_body(body);
  ipc::ArgSource args{name, payload};
  if (name == "start_drag") {
    if (press_still_held(shell)) {
      guint button = 0;
      double x = 0;
      double y = 0;
      gdk_event_get_button(shell.last_press, &button);
      // Root coordinates, because the move is carried out relative to the screen, not to the
      // window.
      gdk_event_get_root_coords(shell.last_press, &x, &y);
      gtk_window_begin_move_drag(shell.window, static_cast<gint>(button), static_cast<gint>(x),
                                 static_cast<gint>(y), gdk_event_get_time(shell.last_press));
    }
    // A press starts one move at most.
    if (shell.last_press != nullptr) gdk_event_free(shell.last_press);
    // A second start_drag then finds no press, so it starts no move and does not free the event
    // twice.
    shell.last_press = nullptr;
    // The reply is null whether or not a move began, so the page cannot tell a skipped move from a
    // started one.
    finish_json(request, shell, 200, "null");
  } else if (name == "toggle_maximize") {
    if (shell.window != nullptr) {
      if (gtk_window_is_maximized(shell.window)) {
        gtk_window_unmaximize(shell.window);
      } else {
        gtk_window_maximize(shell.window);
      }
    }
    finish_json(request, shell, 200, "null");
  } else if (name == "open_folder_dialog") {
    // Two layers: the outer one is empty when decoding failed, the inner one when the page gave no
    // title. Only the first is an error; the second leads to run_dialog's fallback title.
    auto title = ipc::decode(args, ipc::OptionalText{"title"});
    if (!title) return reply_error(request, shell, title.error());
    run_dialog(shell, request, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, *title, std::nullopt);
  } else if (name == "save_file_dialog") {
    auto title = ipc::decode(args, ipc::OptionalText{"title"});
    if (!title) return reply_error(request, shell, title.error());
    auto default_name = ipc::decode(args, ipc::OptionalText{"defaultName"});
    if (!default_name) return reply_error(request, shell, default_name.error());
    auto filter_name = ipc::decode(args, ipc::OptionalText{"filterName"});
    if (!filter_name) return reply_error(request, shell, filter_name.error());
    auto filter_extension = ipc::decode(args, ipc::OptionalText{"filterExtension"});
    if (!filter_extension) return reply_error(request, shell, filter_extension.error());
    std::optional<FileFilter> filter;
    // A filter needs both halves; a name or an extension alone is ignored and the dialog shows no
    // filter.
    if (*filter_name && *filter_extension) filter = FileFilter{**filter_name, **filter_extension};
    run_dialog(shell, request, GTK_FILE_CHOOSER_ACTION_SAVE, *title, *default_name, filter);
  } else if (name == "message_dialog") {
    auto kind = ipc::decode(args, ipc::Text{"kind"});
    if (!kind) return reply_error(request, shell, kind.error());
    auto message = ipc::decode(args, ipc::Text{"message"});
    if (!message) return reply_error(request, shell, message.error());
    // Checked before the box is built, so from here on anything that is not a question is an
    // alert.
    if (*kind != "confirm" && *kind != "alert") {
      return reply_error(request, shell,
                         ipc::IpcError::wrong_kind("message_dialog", "kind",
                                                   "unknown variant `" + *kind + "`, expected `confirm` or `alert`"));
    }
    MessageBox box{.question = *kind == "confirm", .message = *message};
    auto accept = ipc::decode(args, ipc::OptionalText{"accept"});
    if (!accept) return reply_error(request, shell, accept.error());
    auto decline = ipc::decode(args, ipc::OptionalText{"decline"});
    if (!decline) return reply_error(request, shell, decline.error());
    // A label the page left out keeps the one MessageBox starts with.
    if (*accept) box.accept = **accept;
    if (*decline) box.decline = **decline;
    run_message_dialog(shell, request, box);
  } else if (name == "test_answer_message_dialog" && shell.options.test_hooks) {
    auto accept = ipc::decode(args, ipc::Boolean{"accept"});
    if (!accept) return reply_error(request, shell, accept.error());
    // Answers the oldest open box. Its response handler runs within this call, so the request that
    // opened a page dialog gets its reply before this one does. With no box open the reply is
    // null.
    auto text = answer_message_dialog(*accept);
    finish_json(request, shell, 200, text ? ipc::json_text(*text) : "null");
  } else if (name == "read_dropped_files") {
    read_dropped_files(shell, request);
  } else if (name == "read_clipboard_image") {
    read_clipboard_image(shell, request);
  } else if (name == "test_tray" && shell.options.test_hooks) {
    auto id = ipc::decode(args, ipc::Text{"id"});
    if (!id) return reply_error(request, shell, id.error());
    on_tray_item(shell, *id);
    finish_json(request, shell, 200, "null");
  } else {
    // Also reached by the test calls when test hooks are off, so they look like unknown names. The
    // "host/" prefix was cut off before the call and is put back for the message.
    reply_error(request, shell, ipc::IpcError::not_found("host/" + name));
  }
}

}  // namespace quorvel::app
