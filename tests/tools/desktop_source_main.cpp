// A second desktop program for window tests: a file manager's drag source, or a program that has
// copied an image. Never installed.
//   quorvel_desktop_source drag X Y URI...   a window at X,Y that drags the URIs as text/uri-list
//   quorvel_desktop_source copy-image PNG    owns the clipboard with the image
// Prints "ready" once it can be used, and runs until it is ended.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<char*> list;
  for (std::string& uri : uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

void say_ready() {
  std::puts("ready");
  std::fflush(stdout);
}

int drag_source(int x, int y) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 80);
  gtk_window_move(GTK_WINDOW(window), x, y);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     say_ready();
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

int copy_image(const char* path) {
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path, &error);
  if (image == nullptr) {
    std::fprintf(stderr, "cannot read %s: %s\n", path, error->message);
    return 1;
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_image(clipboard, image);
  g_object_unref(image);
  // Ready once the X server names this program the clipboard's owner.
  g_timeout_add(20, +[](gpointer) -> gboolean {
    GdkDisplay* display = gdk_display_get_default();
    GdkAtom clipboard_atom = gdk_atom_intern_static_string("CLIPBOARD");
    if (gdk_selection_owner_get_for_display(display, clipboard_atom) == nullptr) return G_SOURCE_CONTINUE;
    say_ready();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) return 101;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "drag" && argc >= 5) {
    for (int i = 4; i < argc; ++i) uris.emplace_back(argv[i]);
    return drag_source(std::atoi(argv[2]), std::atoi(argv[3]));
  }
  if (mode == "copy-image" && argc == 3) return copy_image(argv[2]);
  std::fputs("usage: quorvel_desktop_source drag X Y URI... | copy-image PNG\n", stderr);
  return 2;
}
