// Which key presses the window turns into undo and redo.
#include "app/undo_keys.hpp"

#include <gtest/gtest.h>

namespace quorvel::app {
namespace {

TEST(UndoKeys, TheDesktopsUsualChordsAndNoOthers) {
  struct Case {
    const char* name;
    guint keyval;
    // Kept as a plain integer because OR-ing GDK masks in C++ does not yield a GdkModifierType;
    // the call below casts it back.
    guint state;
    // Empty when the press must be neither undo nor redo.
    std::optional<UndoKey> expected;
  };
  // The Shift bit, not the letter's case, tells redo from undo: Caps Lock turns Ctrl+Z into
  // GDK_KEY_Z and Ctrl+Shift+Z into GDK_KEY_z. Lock bits must not matter, while an added Alt
  // (MOD1) rejects the chord.
  const Case cases[] = {
      {"Ctrl+Z", GDK_KEY_z, GDK_CONTROL_MASK, UndoKey::undo},
      {"Ctrl+Z with Caps Lock", GDK_KEY_Z, GDK_CONTROL_MASK | GDK_LOCK_MASK, UndoKey::undo},
      {"Ctrl+Z with Num Lock", GDK_KEY_z, GDK_CONTROL_MASK | GDK_MOD2_MASK, UndoKey::undo},
      {"Ctrl+Shift+Z", GDK_KEY_Z, GDK_CONTROL_MASK | GDK_SHIFT_MASK, UndoKey::redo},
      {"Ctrl+Shift+Z with Caps Lock", GDK_KEY_z, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_LOCK_MASK,
       UndoKey::redo},
      {"Ctrl+Y", GDK_KEY_y, GDK_CONTROL_MASK, UndoKey::redo},
      {"Ctrl+Shift+Y", GDK_KEY_Y, GDK_CONTROL_MASK | GDK_SHIFT_MASK, std::nullopt},
      {"Ctrl+Alt+Z", GDK_KEY_z, GDK_CONTROL_MASK | GDK_MOD1_MASK, std::nullopt},
      {"Super+Z", GDK_KEY_z, GDK_SUPER_MASK, std::nullopt},
      {"Z alone", GDK_KEY_z, 0, std::nullopt},
      {"Ctrl+A", GDK_KEY_a, GDK_CONTROL_MASK, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(undo_key_for(c.keyval, static_cast<GdkModifierType>(c.state)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace quorvel::app
