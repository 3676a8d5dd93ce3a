// What the session says to the person at the window, and asks: message
// boxes, the window's title, full screen, whether a save that waits is
// given up, and a file through the desktop's file chooser. The window implements it
// (host/sdl/window_interface.hpp); the tests implement it with a recorder.
#pragma once

#include <optional>
#include <string>

#include "host/chooser/chooser_request.hpp"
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
  // Asks the desktop's file chooser for `request`, over the window, and
  // returns at once: false, and nothing asked, while a chooser is up.
  virtual bool askFile(const chooser::ChooserRequest& request) = 0;
  // The chooser's answer, once, when it has come; looked for every turn.
  virtual std::optional<chooser::ChooserAnswer> fileChosen() = 0;
};

}  // namespace host
