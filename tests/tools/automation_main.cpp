// The application as tests drive it: the same library and page, plus the hooks that only tests
// may use. Never installed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string_view>

#include "app/shell.hpp"
#include "command_hold.hpp"
#include "save_failure_switch.hpp"

namespace {

// The floor for the start-up benchmark: a bare window, gone at its first draw.
int run_empty_window() {
  if (!gtk_init_check(nullptr, nullptr)) return 101;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 780);
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
                     std::puts("first-paint");
                     std::fflush(stdout);
                     gtk_main_quit();
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// The floor for the start to the gate: a bare web view in the same window, done when its page's
// first script runs. Held, it stays open after that so its memory can be read; the reader ends it.
int run_bare_view(bool hold) {
  if (!gtk_init_check(nullptr, nullptr)) return 101;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 780);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bareReady",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer held) {
                     std::puts("script-ran");
                     std::fflush(stdout);
                     if (held == nullptr) gtk_main_quit();
                   }),
                   hold ? GINT_TO_POINTER(1) : nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bareReady");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Held for the memory benchmark, it answers once two frames have been drawn, as the application
  // is measured: the compositor's buffers come with the first frames, after the first script.
  const char* page = hold ? "<!doctype html><body><script>requestAnimationFrame(() => requestAnimationFrame(() => "
                            "window.webkit.messageHandlers.bareReady.postMessage(1)))</script></body>"
                          : "<!doctype html><body><script>window.webkit.messageHandlers.bareReady.postMessage(1)"
                            "</script></body>";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::app::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--automation") options.automation = true;
    if (flag == "--test-hooks") {
      options.test_hooks = true;
      options.test_commands.push_back(quorvel::tools::save_failure_switch());
      for (auto& row : quorvel::tools::command_hold()) options.test_commands.push_back(std::move(row));
    }
    if (flag == "--first-paint") options.exit_after_first_paint = true;
    if (flag == "--gate-ready") options.exit_when_gate_ready = true;
    if (flag == "--empty-window") return run_empty_window();
    if (flag == "--bare-view") return run_bare_view(false);
    if (flag == "--bare-view-held") return run_bare_view(true);
  }
  // The flags are ours; the application itself takes no arguments from tests.
  return quorvel::app::run(1, argv, options);
}
