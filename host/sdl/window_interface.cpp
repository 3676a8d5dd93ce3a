#include "host/sdl/window_interface.hpp"

#include <SDL.h>

#include "host/sdl/message_box.hpp"
#include "host/sdl/window_title.hpp"

namespace host {

BoxAnswer WindowInterface::show(const Box& box) {
  return showBox(box, window_.sdlWindow());
}

void WindowInterface::setTitle(const std::string& title) {
  setWindowTitle(window_.sdlWindow(), title);
}

void WindowInterface::toggleFullScreen() {
  window_.toggleFullscreen();
}

bool WindowInterface::givesUpWaiting() {
  SDL_PumpEvents();
  bool givenUp = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0) {
    if (e.key.keysym.sym == SDLK_ESCAPE) givenUp = true;
  }
  SDL_FlushEvents(SDL_KEYUP, SDL_MOUSEWHEEL);
  return givenUp;
}

}  // namespace host
