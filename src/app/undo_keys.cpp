#include "app/undo_keys.hpp"

#include "app/shell.hpp"

namespace quorvel::app {

std::optional<UndoKey> undo_key_for(guint keyval, GdkModifierType state) {
  const guint chord = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK |
                               GDK_HYPER_MASK | GDK_META_MASK);
  const guint key = gdk_keyval_to_lower(keyval);
  if (key == GDK_KEY_z && chord == GDK_CONTROL_MASK) return UndoKey::undo;
  if (key == GDK_KEY_z && chord == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) return UndoKey::redo;
  if (key == GDK_KEY_y && chord == GDK_CONTROL_MASK) return UndoKey::redo;
  return std::nullopt;
}

namespace {

// Connected after the window's own handling, which first offers the key to the page: the view
// hands a key back to the window only when the page did not take it (a rich editor that keeps its
// own history prevents the default), so an undo never runs twice.
gboolean on_unhandled_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  std::optional<UndoKey> key =
      undo_key_for(event->keyval, static_cast<GdkModifierType>(event->state));
  if (!key || shell.view == nullptr) return FALSE;
  webkit_web_view_execute_editing_command(shell.view, *key == UndoKey::undo
                                                          ? WEBKIT_EDITING_COMMAND_UNDO
                                                          : WEBKIT_EDITING_COMMAND_REDO);
  return TRUE;
}

}  // namespace

void bind_undo_keys(Shell& shell) {
  g_signal_connect_after(shell.window, "key-press-event", G_CALLBACK(on_unhandled_key), &shell);
}

}  // namespace quorvel::app
