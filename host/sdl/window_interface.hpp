// The session's user interface in the window: boxes over it, its title,
// full screen, and Esc or closing to give up a save that waits.
#pragma once

#include <string>

#include "host/sdl/window.hpp"
#include "host/session/user_interface.hpp"

namespace host {

class WindowInterface : public UserInterface {
 public:
  explicit WindowInterface(Window& window) : window_(window) {}

  BoxAnswer show(const Box& box) override;
  void setTitle(const std::string& title) override;
  void toggleFullScreen() override;
  // From the window's events, as they wait: Esc or closing it (the close
  // is left to be asked about). Other keys and the mouse are dropped
  // meanwhile, so that nothing done while waiting reaches the program
  // afterwards.
  bool givesUpWaiting() override;

 private:
  Window& window_;
};

}  // namespace host
