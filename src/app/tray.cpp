/*
 * Puts an icon with a menu in the desktop's tray and turns a chosen item into an action. Setup
 * writes the icon to a file, then builds one menu entry per table row, each bound to its id; a
 * click passes that id to on_tray_item, which shows the window, sends the page an event or begins
 * quitting. A failed icon write ends setup before an indicator exists.
 */
#include <libayatana-appindicator/app-indicator.h>

#include <array>

#include "app/shell.hpp"
#include "common/private_dir.hpp"

namespace quorvel::app {
namespace {

struct TrayItem {
  const char* id;
  const char* label;
};

// The rows appear in the menu in this order. Each id must match a string compared in on_tray_item,
// where an unknown id does nothing.
constexpr std::array<TrayItem, 4> kTrayItems{{
    {"tray-show", "Show window"},
    {"tray-new", "New note"},
    {"tray-lock", "Lock vault"},
    {"tray-quit", "Quit Quorvel"},
}};

// Belongs to its menu entry's signal connection, which deletes it when the handler is disconnected
// or the entry goes away.
struct ItemBinding {
  Shell* shell;
  std::string id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  on_tray_item(*binding->shell, binding->id);
}

// The indicator takes its image from a file, so the window icon is written to the user's runtime
// folder, in a folder only we can change.
std::expected<std::string, std::string> write_tray_icon(Shell& shell) {
  std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / shell.config.identifier;
  if (auto error = create_private_folder(folder)) return std::unexpected("tray icon: " + error.message());
  std::filesystem::path file = folder / "tray-32.png";
  GdkPixbuf* icon = window_icon();
  GError* error = nullptr;
  gboolean saved = gdk_pixbuf_save(icon, file.c_str(), "png", &error, nullptr);
  // Released before the result is checked, so a failed save drops the image too.
  g_object_unref(icon);
  if (!saved) {
    std::string text = std::string("tray icon: ") + error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  return file.string();
}

}  // namespace

// Showing brings back a hidden window, and presenting raises it and asks for the focus. Before the
// window exists this does nothing.
void show_and_focus(Shell& shell) {
  if (shell.window == nullptr) return;
  gtk_widget_show(GTK_WIDGET(shell.window));
  gtk_window_present(shell.window);
}

void on_tray_item(Shell& shell, const std::string& id) {
  if (id == "tray-show") {
    show_and_focus(shell);
  } else if (id == "tray-new") {
    show_and_focus(shell);
    shell.handle->emit("tray:new-note", nullptr);
  } else if (id == "tray-lock") {
    // Unlike a new note, locking leaves the window as it is, hidden or not.
    shell.handle->emit("tray:lock", nullptr);
  } else if (id == "tray-quit") {
    shell.exit_status = 0;
    quit_after_pending_saves(shell);
  }
}

std::expected<void, std::string> setup_tray(Shell& shell) {
  auto icon = write_tray_icon(shell);
  if (!icon) return std::unexpected(icon.error());
  AppIndicator* indicator =
      app_indicator_new("main", icon->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) return std::unexpected(std::string("tray icon could not be created"));
  GtkWidget* menu = gtk_menu_new();
  for (const TrayItem& item : kTrayItems) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.label);
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_activate), new ItemBinding{&shell, item.id},
                          [](gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); },
                          static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  // Menu entries start out hidden in GTK 3, and without this the menu would have nothing to show.
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_title(indicator, shell.config.product_name.c_str());
  // A new indicator is passive, which keeps it out of sight; it turns active last, once its menu
  // and title are in place.
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return {};  // the indicator lives until the process ends
}

}  // namespace quorvel::app
