#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace quorvel::app {

// WebKitGTK binds no key to undo or redo in text fields; the desktop's usual keys run the view's
// own editing commands, as other engines do for an unhandled key press.
enum class UndoKey { undo, redo };

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo. Caps Lock and Num Lock change nothing; any other
// modifier makes the chord someone else's.
std::optional<UndoKey> undo_key_for(guint keyval, GdkModifierType state);

struct Shell;
// Runs undo or redo for the chords the page left alone (it did not prevent their default).
void bind_undo_keys(Shell& shell);

}  // namespace quorvel::app
