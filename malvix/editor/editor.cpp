// The editor.
#include "malvix/display/display.hpp"
#include "malvix/frame/frame.hpp"
#include "work/mouse.hpp"

namespace malvix {

// Until the editor's loop exists, the editor builds its screen for the
// loaded recording and returns after one click.
void edit() {
  int32_t Mark[kMarks] = {0, Play_Len, 0, 0, 0, 0};
  Build_Screen(0, 8000, Mark, 0);
  while (MouseButtons() == 0) {
  }
  while (MouseButtons() != 0) {
  }
  MouseHide();
}

}  // namespace malvix
