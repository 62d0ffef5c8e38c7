// Key presses made on the X server through XTEST, one connection kept open so that keys can go
// out at a steady rate. Kept apart because the X headers' macros clash with ordinary names.
#pragma once

#include <string>

namespace quorvel::bench {

class XTypist {
 public:
  explicit XTypist(const std::string& display_name);
  ~XTypist();
  XTypist(const XTypist&) = delete;
  XTypist& operator=(const XTypist&) = delete;

  bool connected() const { return display_ != nullptr; }
  // Gives the window the keyboard focus, as a window manager gives it to the window clicked.
  void focus(unsigned long window);
  // Presses and releases the key of a lower-case letter or a blank; both reach the server at once.
  bool type(char c);

 private:
  void* display_ = nullptr;
};

}  // namespace quorvel::bench
