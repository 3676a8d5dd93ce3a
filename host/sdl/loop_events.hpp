// The window loop's own events, pushed from other threads to wake it.
#pragma once

#include <SDL.h>

namespace host {

struct LoopEvents {
  Uint32 programEnded = 0;
  Uint32 pictureChanged = 0;  // the program finished a picture
  Uint32 signalNoted = 0;
  Uint32 soundWanted = 0;  // a card at rest or slow to open is to be started

  static LoopEvents registered();
};

// Pushes an event of the loop's own `type`; from any thread.
void pushLoopEvent(Uint32 type);

}  // namespace host
