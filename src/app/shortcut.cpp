#include "app/shell.hpp"

// X11 last: its macros (Status, None) would otherwise rename our own names.
#include <gdk/gdkx.h>
#include <keybinder.h>

namespace quorvel::app {
namespace {

// "CmdOrCtrl+Shift+Space": Ctrl stands for the command key off macOS.
constexpr const char* kQuickCaptureChord = "<Ctrl><Shift>space";

// Called on key press only, once per press.
void on_quick_capture(const char*, void* data) {
  auto& shell = *static_cast<Shell*>(data);
  shell.handle->emit("shortcut:quick-capture", nullptr);
  show_and_focus(shell);
}

}  // namespace

std::expected<void, std::string> register_quick_capture(Shell& shell) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return std::unexpected(std::string("global shortcuts need an X11 display"));
  }
  keybinder_init();
  // The library warns on its own when the grab fails; the one line the caller prints says it.
  guint quiet = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                                  nullptr);
  gboolean bound = keybinder_bind(kQuickCaptureChord, on_quick_capture, &shell);
  g_log_remove_handler(nullptr, quiet);
  if (!bound) {
    return std::unexpected(std::string("CmdOrCtrl+Shift+Space is already taken or cannot be grabbed"));
  }
  return {};
}

}  // namespace quorvel::app
