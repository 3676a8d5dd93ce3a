// Carries out the clicks the window makes for keys and the wheel: through
// the machine's mouse, as a press and a release at the control, and the
// pointer then back where the user has it, so that the program sees a
// click there and the pointer move back. A key held holds the button, and
// the program repeats it as it repeats a held button.
#pragma once

#include <optional>

#include "host/controls/control_places.hpp"
#include "platform/host_port.hpp"

namespace host {

class ControlClicker {
 public:
  explicit ControlClicker(pc::HostPort& port) : port_(port) {}

  // The user's pointer, as the window would hand it on: handed on at once,
  // or kept until the key holding a control's button goes up.
  void pointer(const pc::PointerEvent& user);
  // Key `key` went down: `click`'s buttons pressed at its control and held.
  // False, and nothing done, while a key holds one already or the user
  // holds a button.
  bool hold(const ControlClick& click, int key);
  // Key `key` went up: when it holds the button, the button is released at
  // the control and the pointer goes back where the user has it; true then.
  bool release(int key);
  // `count` clicks of `click`, then the pointer back; false, and nothing
  // done, while a button is held.
  bool clicks(const ControlClick& click, int count);
  // A button is held, by a key or by the user.
  bool busy() const { return held_.has_value() || user_.buttons != 0; }
  // Where the user's pointer is to be shown while the machine's stands on
  // a control for a click (held, or sent and not yet all taken); none
  // otherwise, when the machine's is the user's.
  pc::HostPort::PointerShown pointerShown();

 private:
  pc::HostPort& port_;
  pc::PointerEvent user_;
  std::optional<ControlClick> held_;
  int heldKey_ = 0;
  bool sent_ = false;  // clicks sent, until the program has taken them all
};

}  // namespace host
