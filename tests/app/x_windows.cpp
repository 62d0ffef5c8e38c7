/*
 * Observes and drives an X display: it lists windows, reads their titles and pixels, and injects
 * pointer and key input through XTEST. Each public call opens its own connection and closes it
 * before returning, so callers carry only window ids from one call to the next. All but the
 * connection probe install an error handler that stays in force for the whole process. Injected
 * input is followed by XSync, so the server has processed it before the connection closes.
 */
#include "x_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quorvel::test {
namespace {

// Windows come and go while they are looked at; one that vanished is skipped, not fatal.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Prefers _NET_WM_NAME and falls back to WM_NAME when that property is absent, which leaves data
// null. The length 1024 counts 32-bit units, so at most 4096 bytes are read. With neither name the
// title is empty.
std::string window_title(Display* display, Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

}  // namespace

// Tries before it looks at the clock, so even a limit of 0 makes one attempt. With 120 ms and
// instant refusals, attempts fall near 0, 50, 100 and 150 ms: the last sleep can run past the
// limit.
bool display_answers(const std::string& display_name, int limit_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    if (Display* display = XOpenDisplay(display_name.c_str())) {
      XCloseDisplay(display);
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::vector<XTopWindow> top_level_windows(const std::string& display_name) {
  std::vector<XTopWindow> found;
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return found;
  // Xlib's default handler ends the process on a protocol error, such as a request for a window
  // just destroyed; with this one the failed call merely reports it.
  XSetErrorHandler(ignore_x_error);
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Lists only direct children of the root, from bottom to top in stacking order. A display that
  // cannot be opened also gives an empty list.
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
      XTopWindow window;
      window.id = children[i];
      window.title = window_title(display, children[i]);
      Window owner = 0;
      window.transient = XGetTransientForHint(display, children[i], &owner) && owner != 0;
      window.mapped = attributes.map_state == IsViewable;
      window.x = attributes.x;
      window.y = attributes.y;
      window.width = attributes.width;
      window.height = attributes.height;
      found.push_back(window);
    }
    if (children != nullptr) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

std::optional<WindowPixels> capture_window(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return std::nullopt;
  XSetErrorHandler(ignore_x_error);
  std::optional<WindowPixels> pixels;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
    // Fails with null if, for example, the window shrank after its size was read; the result then
    // stays empty.
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
      WindowPixels shot;
      shot.width = image->width;
      shot.height = image->height;
      shot.rgb.reserve(static_cast<std::size_t>(shot.width) * shot.height * 3);
      for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
          unsigned long pixel = XGetPixel(image, x, y);
          // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: pixel
          // 0x336699 is stored as 0x33, 0x66, 0x99.
          shot.rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
          shot.rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
          shot.rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
        }
      }
      XDestroyImage(image);
      pixels = std::move(shot);
    }
  }
  XCloseDisplay(display);
  return pixels;
}

namespace {

// Moves the pointer from one point to another at a hand's pace: the programs that watch it
// exchange their messages between moves.
void glide_pointer(Display* display, int from_x, int from_y, int to_x, int to_y, int steps = 30) {
  int screen = DefaultScreen(display);
  auto move = [&](int x, int y) {
    XTestFakeMotionEvent(display, screen, x, y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  };
  // Keeps the divisor above 0 when steps is 0; the loop then runs once and only places the pointer
  // at the start. With 30 steps, going from 0 to 100 visits 0, 3, 6 and so on to exactly 100, in
  // 31 moves of 40 ms or more.
  int parts = std::max(steps, 1);
  for (int step = 0; step <= steps; ++step) {
    move(from_x + (to_x - from_x) * step / parts, from_y + (to_y - from_y) * step / parts);
  }
}

}  // namespace

bool drag_pointer(const std::string& display_name, int from_x, int from_y, int to_x, int to_y) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_x_error);
  // The pointer must reach the start before the button goes down, or the press lands on whatever
  // lies under its old position.
  glide_pointer(display, from_x, from_y, from_x, from_y, 0);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  glide_pointer(display, from_x, from_y, to_x, to_y);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool click_pointer(const std::string& display_name, int x, int y) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_x_error);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool pointer_grabbed(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_x_error);
  // AlreadyGrabbed is the only status counted as held. A grab that succeeds is released at once,
  // or this probe would itself keep the pointer from other clients.
  int grabbed = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                             None, None, CurrentTime);
  if (grabbed == GrabSuccess) XUngrabPointer(display, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return grabbed == AlreadyGrabbed;
}

bool move_pointer(const std::string& display_name, int from_x, int from_y, int to_x, int to_y) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_x_error);
  glide_pointer(display, from_x, from_y, to_x, to_y);
  XCloseDisplay(display);
  return true;
}

bool press_keys(const std::string& display_name, const std::vector<std::string>& keys, unsigned long focus) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_x_error);
  if (focus != 0) {
    XSetInputFocus(display, focus, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
  }
  // Every name is resolved before any key goes down, so an unknown one returns false with nothing
  // left pressed, though the focus may already have moved. Control_L then Return go down in that
  // order and come up Return first.
  std::vector<KeyCode> codes;
  for (const std::string& key : keys) {
    KeySym symbol = XStringToKeysym(key.c_str());
    if (symbol == NoSymbol) {
      XCloseDisplay(display);
      return false;
    }
    codes.push_back(XKeysymToKeycode(display, symbol));
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) XTestFakeKeyEvent(display, *code, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace quorvel::test

namespace quorvel::test {

bool ask_window_to_close(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  XSetErrorHandler(ignore_x_error);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. The result
  // says only that the event could be sent, not that the window closed.
  Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent != 0;
}

}  // namespace quorvel::test
