/*
 * Starts the desktop program and runs it until the GTK main loop ends. run() builds the
 * configuration on a helper thread, checks for a display, fills a Shell on its own stack and
 * passes its address to the application's signals. An activation that finds no window creates one,
 * then installs crash logging, the tray and the shortcut. The callbacks share that Shell through
 * their data pointer, so it must outlive the main loop. A failed configuration or display ends
 * with status 101 before any Shell exists.
 */
#include <glib-unix.h>
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "app/crash_log.hpp"
#include "app/fatal_signals.hpp"
#include "app/shell.hpp"
#include "app/undo_keys.hpp"
#include "commands/command_table.hpp"
#include "ipc/panic.hpp"

namespace quorvel::app {
namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

// Lives on the starting thread's stack. The worker writes it and the starter reads it only after
// the join, so it needs no lock.
struct ConfigJob {
  std::optional<config::AppConfig> config;
  bool panicked = false;
};

// An exception that left a thread's entry function would end the process, so it is caught here,
// reported and passed on as a flag.
void* build_config(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    job->config = config::build_app_config();
  } catch (...) {
    ipc::report_panic(ipc::panic_info_from_current_exception(std::source_location::current()));
    job->panicked = true;
  }
  return nullptr;
}

// Built on a thread of its own with an 8 MiB stack, as the main thread waits.
std::optional<config::AppConfig> build_config_on_own_thread() {
  ConfigJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigStackBytes);
  pthread_t thread;
  int created = pthread_create(&thread, &attributes, build_config, &job);
  pthread_attr_destroy(&attributes);
  // pthread_create returns its error directly. After a failure there is no thread to name or join.
  if (created != 0) {
    ipc::report_panic({__FILE__, __LINE__, 5, "unable to create thread with 8MiB stack"});
    return std::nullopt;
  }
  // Linux limits a thread name to 15 characters; this one has 10. The handle stays valid until the
  // join, even if the worker has already finished.
  pthread_setname_np(thread, "app-config");
  pthread_join(thread, nullptr);
  if (job.panicked) {
    std::fputs("quorvel: building the application configuration panicked\n", stderr);
    return std::nullopt;
  }
  return job.config;
}

void on_paint_checked(GObject* view, GAsyncResult* result, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  g_clear_error(&error);
  std::puts("first-paint");
  // Standard output to a pipe is buffered in blocks, so without the flush a waiting reader would
  // not see the line yet.
  std::fflush(stdout);
  g_application_quit(G_APPLICATION(shell.application));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The text is the body of an async function, so it may use await. The inner callback runs one
  // frame after the outer one, which leaves a whole frame for painting before on_paint_checked is
  // called.
  static const char* kAfterTwoFrames =
      "await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))); return 1;";
  webkit_web_view_call_async_javascript_function(view, kAfterTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_paint_checked, data);
}

// Runs once, right after the window exists.
void set_up(Shell& shell) {
  // The panic hook goes first: it creates the log folder, which the signal handler's open() cannot
  // do, and it lets a tray failure below reach the crash log.
  install_panic_hook(shell.handle->log_dir());
  install_fatal_signal_log(shell.handle->log_dir() / "crash.log");
  if (auto tray = setup_tray(shell); !tray) {
    ipc::report_panic({__FILE__, __LINE__, 5, "error while setting up the application: " + tray.error()});
    // std::exit does not unwind run(), so the Shell on its stack is not destroyed. A missing tray
    // is fatal, while a missing shortcut below is only printed.
    std::exit(101);
  }
  if (auto shortcut = register_quick_capture(shell); !shortcut) {
    std::fprintf(stderr, "global shortcut register failed: %s\n", shortcut.error().c_str());
  }
}

// The dark theme's page colour. The window and the view wear it from their first frame, so the
// start shows neither the toolkit's white nor an empty black view before the page paints.
constexpr const char* kStartBackground = "#0f0f10";

void wear_start_background(Shell& shell) {
  GdkRGBA colour{};
  gdk_rgba_parse(&colour, kStartBackground);
  webkit_web_view_set_background_color(shell.view, &colour);
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = std::string("window { background-color: ") + kStartBackground + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  // Application priority ranks above the theme's own rules. The style context takes its own
  // reference to the provider, so ours is released afterwards.
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(shell.window)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  // The X window itself, shown before the toolkit's first draw: without a colour of its own the
  // server fills it with black.
  g_signal_connect(shell.window, "realize", G_CALLBACK(+[](GtkWidget* window, gpointer) {
                     // GTK's own realize step runs before this handler, so the GdkWindow already
                     // exists here; it does not when the handler is connected.
                     GdkRGBA dark{};
                     gdk_rgba_parse(&dark, kStartBackground);
                     G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                     gdk_window_set_background_rgba(gtk_widget_get_window(window), &dark);
                     G_GNUC_END_IGNORE_DEPRECATIONS
                   }),
                   nullptr);
}

void create_window(Shell& shell) {
  const config::WindowConfig& settings = shell.config.window;
  shell.window = GTK_WINDOW(gtk_application_window_new(shell.application));
  gtk_window_set_title(shell.window, settings.title.c_str());
  gtk_window_set_default_size(shell.window, settings.width, settings.height);
  GdkGeometry limits{};
  limits.min_width = settings.min_width;
  limits.min_height = settings.min_height;
  // GDK_HINT_MIN_SIZE makes GTK read only the two minimum fields; the zeros in the rest of the
  // struct set no limit.
  gtk_window_set_geometry_hints(shell.window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  GdkPixbuf* icon = window_icon();
  gtk_window_set_icon(shell.window, icon);
  g_object_unref(icon);

  // The view must exist before the drop handler, the background and the load signal can be
  // attached to it.
  shell.view = create_web_view(shell);
  handle_script_dialogs(shell);
  watch_desktop_drops(shell);
  wear_start_background(shell);
  bind_undo_keys(shell);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_window_delete), &shell);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     // The cleared pointers keep later callbacks from using destroyed widgets;
                     // on_activate takes a null window to mean that one must be created.
                     static_cast<Shell*>(data)->view = nullptr;
                     static_cast<Shell*>(data)->window = nullptr;
                   }),
                   &shell);
  if (shell.options.exit_after_first_paint) {
    // Connected before the load begins, so the finished event cannot be missed.
    g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  }
  std::string start = shell.config.page_origin() + "/index.html";
  webkit_web_view_load_uri(shell.view, start.c_str());
  // Showing realizes the window, so it must follow wear_start_background, whose realize handler
  // would otherwise come too late.
  gtk_widget_show_all(GTK_WIDGET(shell.window));
}

// A second launch, also one from a "quorvel:" link, only brings the window forward.
void on_activate(GApplication*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.window != nullptr) {
    show_and_focus(shell);
    return;
  }
  create_window(shell);
  set_up(shell);
  end_on_signals(shell);
  if (shell.options.test_hooks) {
    // Tests choose "Quit Quorvel" with SIGUSR1, as no test can reach the tray's menu.
    g_unix_signal_add(SIGUSR1, +[](gpointer quitting) -> gboolean {
      // GLib calls this from the main loop, not inside the signal handler, so it may use GTK and
      // allocate.
      on_tray_item(*static_cast<Shell*>(quitting), "tray-quit");
      return G_SOURCE_CONTINUE;
    }, &shell);
  }
}

// With G_APPLICATION_HANDLES_OPEN, GApplication emits "open" instead of "activate" when it is
// given files or links. The list itself is ignored.
void on_open(GApplication* application, GFile**, gint, gchar*, gpointer data) { on_activate(application, data); }

}  // namespace

int run(int argc, char** argv, const RunOptions& options) {
  std::optional<config::AppConfig> config = build_config_on_own_thread();
  if (!config) return 101;
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("quorvel: cannot open a display\n", stderr);
    return 101;
  }

  Shell shell;
  shell.config = std::move(*config);
  shell.options = options;
  shell.folders = platform::FolderEnvironment::current();
  shell.handle = std::make_unique<ShellHandle>(shell);
  auto table = commands::command_table();
  table.insert(table.end(), options.test_commands.begin(), options.test_commands.end());
  // Order matters: the context dereferences the handle, and the dispatcher below dereferences the
  // registry.
  shell.registry = std::make_unique<ipc::Registry>(std::move(table), ipc::Context{shell.state, *shell.handle});
  shell.dispatcher = std::make_unique<ipc::Dispatcher>(*shell.registry);

  // A non-unique application does not look for a running instance, so an automated run gets its
  // own window instead of activating another process.
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                              (options.automation ? G_APPLICATION_NON_UNIQUE : 0));
  shell.application = gtk_application_new(shell.config.identifier.c_str(), flags);
  g_signal_connect(shell.application, "activate", G_CALLBACK(on_activate), &shell);
  g_signal_connect(shell.application, "open", G_CALLBACK(on_open), &shell);
  int status = g_application_run(G_APPLICATION(shell.application), argc, argv);
  g_object_unref(shell.application);
  // Dropped while the registry, state and handle it was built on still exist.
  shell.dispatcher.reset();
  // GApplication's failure wins: 1 with an exit_status of 3 gives 1, but 0 with 3 gives 3.
  return status != 0 ? status : shell.exit_status;
}

}  // namespace quorvel::app
