/*
 * Reserves four consecutive SDL event types, which pushLoopEvent sends to wake the window loop.
 */
#include "host/sdl/loop_events.hpp"

namespace host {

LoopEvents LoopEvents::registered() {
  const Uint32 first = SDL_RegisterEvents(4);
  return LoopEvents{first, first + 1, first + 2, first + 3};
}

void pushLoopEvent(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

}  // namespace host
