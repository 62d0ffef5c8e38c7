// The application as tests drive it: the same library and page, plus the hooks that only tests
// may use. Never installed.
#include <gtk/gtk.h>

#include <cstdio>
#include <string_view>

#include "app/shell.hpp"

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

}  // namespace

int main(int argc, char** argv) {
  quorvel::app::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view flag = argv[i];
    if (flag == "--automation") options.automation = true;
    if (flag == "--test-hooks") options.test_hooks = true;
    if (flag == "--first-paint") options.exit_after_first_paint = true;
    if (flag == "--empty-window") return run_empty_window();
  }
  // The flags are ours; the application itself takes no arguments from tests.
  return quorvel::app::run(1, argv, options);
}
