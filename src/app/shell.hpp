#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "ipc/app_handle.hpp"
#include "ipc/command.hpp"
#include "ipc/dispatcher.hpp"
#include "platform/app_dirs.hpp"
#include "platform/secret_service_store.hpp"
#include "platform/system_env.hpp"
#include "vault/app_state.hpp"

namespace quorvel::app {

// Start-up choices that only test tools make; the installed program always uses the defaults.
struct RunOptions {
  bool automation = false;          // let WebKitWebDriver drive the window
  bool test_hooks = false;          // tray items played by a host call, "Quit Quorvel" by SIGUSR1
  bool exit_after_first_paint = false;  // print "first-paint" and quit once the page has painted
  bool exit_when_gate_ready = false;    // print "gate-ready" and quit once the gate takes typing
  std::vector<ipc::CommandRow> test_commands;  // served beside the core's own
};

class ShellHandle;
struct Leaving;

// A command whose body is still being read. Commands go to the dispatcher in the order they
// arrived, whichever body finishes reading first.
struct ArrivingCommand {
  WebKitURISchemeRequest* request = nullptr;  // one reference held until the reply is sent
  std::string name;
  std::optional<std::string> body;  // set once read
};

// Everything the running application holds; one per process, alive until it ends.
struct Shell {
  config::AppConfig config;
  RunOptions options;
  platform::FolderEnvironment folders;
  GtkApplication* application = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  vault::AppState state;
  std::unique_ptr<ShellHandle> handle;
  std::unique_ptr<ipc::Registry> registry;
  std::unique_ptr<ipc::Dispatcher> dispatcher;
  std::deque<std::shared_ptr<ArrivingCommand>> arriving;
  GdkEvent* last_press = nullptr;  // the press a window drag starts from
  std::vector<std::string> dropped_uris;  // file:// addresses of the drag over the window, hidden from the page
  int exit_status = 0;
  std::shared_ptr<Leaving> leaving;  // a request to end, waiting for the page's saves (leaving.cpp)
  bool saves_finished = false;       // the wait is over: the window may close, the application end
};

// The application handle commands receive.
class ShellHandle : public ipc::AppHandle {
 public:
  explicit ShellHandle(Shell& shell) : shell_(shell) {}
  std::optional<std::filesystem::path> data_dir() const override;
  std::filesystem::path log_dir() const override;
  keychain::CredentialStore& credentials() override { return credentials_; }
  Env& env() override { return env_; }
  void emit(std::string_view event, const nlohmann::json& payload) override;

 private:
  Shell& shell_;
  platform::SecretServiceStore credentials_;
  platform::SystemEnv env_;
};

// Builds and runs the application; returns the process's exit status.
int run(int argc, char** argv, const RunOptions& options);

// Pieces of the window, each in its own file.
WebKitWebView* create_web_view(Shell& shell);
// The page's alert, confirm and prompt shown as the application's own dialogs.
void handle_script_dialogs(Shell& shell);
// A custom scheme served by `handler`, secure and CORS-enabled, so the page may fetch from it.
void register_secure_scheme(Shell& shell, const std::string& scheme, WebKitURISchemeRequestCallback handler);
void register_page_scheme(Shell& shell);
void register_ipc_scheme(Shell& shell);
void handle_host_call(Shell& shell, WebKitURISchemeRequest* request, const std::string& name,
                      const std::string& body);
// A message box: a notice with OK, or a question with two answers (OK and Cancel unless named).
// Declining is the default answer, as closing the box is.
struct MessageBox {
  bool question = false;
  std::string message;
  std::string accept = "_OK";
  std::string decline = "_Cancel";
};
// Shows the box modal to the window; `answered` hears true when the user accepted. The box lives
// until it is answered.
GtkDialog* show_message_box(Shell& shell, const MessageBox& box, std::function<void(bool accepted)> answered);
// The page's message box; replies true or false for a question, null for a notice.
void run_message_dialog(Shell& shell, WebKitURISchemeRequest* request, const MessageBox& box);
// Test hook: answers the oldest open message box as a click on OK (or Cancel) would, and
// returns its text; none when no box is open.
std::optional<std::string> answer_message_dialog(bool accept);
// Takes the reply text over: the response reads it where it is, without a copy.
void finish_json(WebKitURISchemeRequest* request, const Shell& shell, int status, std::string json);
// A JSON reply read from `stream`, of `size` bytes or -1 when not yet known.
void respond(WebKitURISchemeRequest* request, const Shell& shell, int status, GInputStream* stream, gint64 size);
// Files dropped from the desktop ({uris}) and the clipboard's image, read for the page.
void watch_desktop_drops(Shell& shell);
void read_dropped_files(Shell& shell, WebKitURISchemeRequest* request);
void read_clipboard_image(Shell& shell, WebKitURISchemeRequest* request);
void emit_on_main_thread(Shell& shell, const std::string& event, const std::string& payload_json);
GdkPixbuf* window_icon();
std::expected<void, std::string> setup_tray(Shell& shell);
void on_tray_item(Shell& shell, const std::string& id);
std::expected<void, std::string> register_quick_capture(Shell& shell);
void show_and_focus(Shell& shell);
// Ending the application: each waits for the page's saves first (leaving.cpp).
void quit_after_pending_saves(Shell& shell);
// The window's close button: the window closes after the page's saves.
gboolean on_window_delete(GtkWidget* window, GdkEvent* event, gpointer shell);
// SIGTERM, SIGHUP and SIGINT end the application as "Quit" does, without asking anything.
void end_on_signals(Shell& shell);

}  // namespace quorvel::app
