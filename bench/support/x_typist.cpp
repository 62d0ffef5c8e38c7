/*
 * Sends synthetic key presses over one X connection, opened on construction and closed on
 * destruction; a failed open leaves it null, which callers must check before focusing or typing.
 */
#include "x_typist.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quorvel::bench {

namespace {
Display* display_of(void* display) { return static_cast<Display*>(display); }
}  // namespace

XTypist::XTypist(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {}

XTypist::~XTypist() {
  if (display_ != nullptr) XCloseDisplay(display_of(display_));
}

void XTypist::focus(unsigned long window) {
  XSetInputFocus(display_of(display_), window, RevertToPointerRoot, CurrentTime);
  // Waits until the server has handled the focus change, so later keys reach this window.
  XSync(display_of(display_), False);
}

bool XTypist::type(char c) {
  // Letter keysyms are consecutive: 'c' becomes XK_a + 2.
  const KeySym symbol = c == ' ' ? XK_space : (c >= 'a' && c <= 'z') ? XK_a + (c - 'a') : NoSymbol;
  if (symbol == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(display_of(display_), symbol);
  XTestFakeKeyEvent(display_of(display_), code, True, CurrentTime);
  XTestFakeKeyEvent(display_of(display_), code, False, CurrentTime);
  XFlush(display_of(display_));
  return true;
}

}  // namespace quorvel::bench
