// What the session says to the person at the window, and asks: message
// boxes, the window's title, full screen, and whether a save that waits is
// given up. The window implements it (host/sdl/window_interface.hpp); the
// tests implement it with a recorder.
#pragma once

#include <string>

#include "host/session/box.hpp"

namespace host {

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // Shows `box` until it is answered; over the window.
  virtual BoxAnswer show(const Box& box) = 0;
  // The window's title, UTF-8.
  virtual void setTitle(const std::string& title) = 0;
  // Full screen, or the window back as it was (Alt+Enter).
  virtual void toggleFullScreen() = 0;
  // While a save waits for its target to take the recording: whether the
  // user gives it up (Esc, closing the window; the close is left to be
  // asked about). Other input meanwhile is dropped.
  virtual bool givesUpWaiting() = 0;
};

}  // namespace host
