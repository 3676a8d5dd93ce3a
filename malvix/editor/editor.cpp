// The editor.
#include "malvix/frame.hpp"
#include "work/mouse.hpp"

namespace malvix {

// Until the editor screen exists, the editor shows the pointer on the
// graphics screen and returns after one click.
void edit() {
  MouseShow();
  while (MouseButtons() == 0) {
  }
  while (MouseButtons() != 0) {
  }
  MouseHide();
}

}  // namespace malvix
