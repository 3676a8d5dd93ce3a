/*
 * Chooses SDL's full screen except on X without a running window manager that supports full
 * screen; then a sized window.
 */
#include "host/picture/full_screen_way.hpp"

namespace host {

FullScreenWay fullScreenWay(const WindowManagerFacts& facts) {
  if (!facts.x11) return FullScreenWay::kSdl;
  return facts.managerRuns && facts.doesFullScreen ? FullScreenWay::kSdl
                                                   : FullScreenWay::kSizedWindow;
}

}  // namespace host
