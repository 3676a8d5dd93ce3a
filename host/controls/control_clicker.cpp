/*
 * Implements the clicker by pushing pointer events straight to the host port. user_ remembers the
 * user's last pointer so that every click sequence can end by putting it back. sent_ marks clicks
 * that have been pushed until the port's queue drains.
 */
#include "host/controls/control_clicker.hpp"

namespace host {

void ControlClicker::pointer(const pc::PointerEvent& user) {
  user_ = user;
  if (!held_) port_.pushPointer(user);
}

bool ControlClicker::hold(const ControlClick& click, int key) {
  if (busy()) return false;
  held_ = click;
  heldKey_ = key;
  port_.pushPointer({click.x, click.y, click.buttons});
  return true;
}

bool ControlClicker::release(int key) {
  if (!held_ || key != heldKey_) return false;
  port_.pushPointer({held_->x, held_->y, 0});
  held_.reset();
  port_.pushPointer(user_);
  sent_ = true;
  return true;
}

bool ControlClicker::clicks(const ControlClick& click, int count) {
  if (busy() || count <= 0) return false;
  for (int i = 0; i < count; ++i) {
    port_.pushPointer({click.x, click.y, click.buttons});
    port_.pushPointer({click.x, click.y, 0});
  }
  port_.pushPointer(user_);
  sent_ = true;
  return true;
}

pc::HostPort::PointerShown ControlClicker::pointerShown() {
  // sent_ is cleared only here, once the port reports no pointer events waiting; that ends the
  // showing of the user's pointer apart after a clicks() or release().
  if (sent_ && port_.pointerEventsWaiting() == 0) sent_ = false;
  if (!held_ && !sent_) return {};
  return {user_.x, user_.y};
}

}  // namespace host
