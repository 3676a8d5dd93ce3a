// window_floor: the floor under Malvix's start, a bare SDL window. It does
// what any SDL program must do to show a picture, as Malvix does it: opens
// SDL's video, a resizable window of Malvix's default size (1280 x 960) on
// X's shared-memory framebuffer, draws one frame (white lines at the top on
// black, where window_probe looks for the title's text), presents it, and
// waits to be closed. Its title ends as Malvix's does, so that the same
// probe finds it: window_probe start N window_floor DIR.
#include <SDL.h>

#include <cstdio>

int main() {
  // Malvix's own choice under X: the framebuffer the server reads, no
  // OpenGL texture in between.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A signal ends it at once, as it ends Malvix: SDL's own handler only
  // notes a quit that a wait for the next X event may never see.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "window_floor: no display (%s)\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("bare SDL window - Malvix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       1280, 960, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) {
    std::fprintf(stderr, "window_floor: no window (%s)\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const SDL_Rect line{16, 16, 600, 16};
  SDL_FillRect(surface, &line, SDL_MapRGB(surface->format, 255, 255, 255));
  SDL_UpdateWindowSurface(window);
  // Closed by the window manager, or ended by a signal.
  SDL_Event event;
  while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
