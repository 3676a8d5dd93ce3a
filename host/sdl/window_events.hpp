// The window's events, one at a time: keys and text to the machine's
// keyboard (or to the work keeper, or the window's own Alt+Enter and
// Ctrl+Break; what reaches the program passes the work keeper's question at
// the closing screen), the mouse to its pointer, closing to the work
// keeper's question; what asks the loop to present is noted for its turn.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/sdl/window.hpp"
#include "host/sdl/work_keeper.hpp"
#include "platform/host_port.hpp"

namespace host {

// The loop's own events, pushed from other threads to wake it.
struct LoopEvents {
  Uint32 programEnded = 0;
  Uint32 pictureChanged = 0;  // the program finished a picture
  Uint32 signalNoted = 0;
  Uint32 soundWanted = 0;  // a card at rest or slow to open is to be started

  static LoopEvents registered();
};

// Pushes an event of the loop's own `type`; from any thread.
void pushLoopEvent(Uint32 type);

// What a turn's events ask of the presenting.
struct TurnEvents {
  bool pictureFinished = false;
  bool exposed = false;  // exposed or resized: the whole window again
};

class EventDispatcher {
 public:
  EventDispatcher(pc::HostPort& port, Window& window, WorkKeeper& work, const LoopEvents& events)
      : port_(port), window_(window), work_(work), events_(events) {}

  void dispatch(const SDL_Event& e, TurnEvents& turn);

 private:
  void closeAsked();
  void keyDown(const SDL_Keysym& k);
  void text(const char* text);
  void button(const SDL_MouseButtonEvent& b, bool pressed);

  pc::HostPort& port_;
  Window& window_;
  WorkKeeper& work_;
  LoopEvents events_;
  uint16_t buttons_ = 0;  // the mouse driver's buttons held on the picture
};

}  // namespace host
