/*
 * Sends a three-key chord to the named display through XTEST, over a connection of its own, with
 * the modifiers pressed first and released last; false means the display could not be opened.
 */
#include "x_keyboard.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quorvel::test {

bool press_quick_capture_chord(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  for (KeySym key : {XK_Control_L, XK_Shift_L, XK_space}) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
  }
  for (KeySym key : {XK_space, XK_Shift_L, XK_Control_L}) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace quorvel::test
