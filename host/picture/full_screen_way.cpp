#include "host/picture/full_screen_way.hpp"

namespace host {

FullScreenWay fullScreenWay(const WindowManagerFacts& facts) {
  if (!facts.x11) return FullScreenWay::Sdl;
  return facts.managerRuns && facts.doesFullScreen ? FullScreenWay::Sdl
                                                   : FullScreenWay::SizedWindow;
}

}  // namespace host
