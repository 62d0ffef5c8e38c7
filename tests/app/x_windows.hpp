#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// What the X server knows of one top-level window. Kept apart because the X headers' macros
// clash with ordinary names.
struct XTopWindow {
  unsigned long id = 0;
  std::string title;
  bool transient = false;  // a dialog that belongs to another window
  bool mapped = false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

std::vector<XTopWindow> top_level_windows(const std::string& display_name);

// Whether the display takes a client within `limit_ms`, tried every 50 ms.
bool display_answers(const std::string& display_name, int limit_ms);

// What one window shows on the screen, as rows of 8-bit red, green and blue.
struct WindowPixels {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};
std::optional<WindowPixels> capture_window(const std::string& display_name, unsigned long window);

// Presses and releases one key (an X key-symbol name such as "Return"), with the modifiers named
// before it held ("Control_L"). With a window given, it first gets the keyboard focus, as a
// window manager would give it to a window the user clicked.
bool press_keys(const std::string& display_name, const std::vector<std::string>& keys, unsigned long focus = 0);

// Presses the first mouse button at one point of the screen, moves to another in small steps, and
// lets go there: a drag as a hand makes it.
bool drag_pointer(const std::string& display_name, int from_x, int from_y, int to_x, int to_y);

// Clicks the first mouse button at one point of the screen.
bool click_pointer(const std::string& display_name, int x, int y);

// Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW).
bool ask_window_to_close(const std::string& display_name, unsigned long window);

// Whether some client holds the pointer (a grab of its own, such as a window move in progress):
// this client's grab is then refused.
bool pointer_grabbed(const std::string& display_name);

// Moves the pointer from one point of the screen to another in small steps, no button held.
bool move_pointer(const std::string& display_name, int from_x, int from_y, int to_x, int to_y);

}  // namespace quorvel::test
