// Sends a window that is gone what SDL sends to wake its event loop, from a
// connection of its own as SDL does, after installing (or not) the window's
// X error filter; then ends SDL and exits 0. Xlib's default handler ends it
// with status 1 first wherever an error is not filtered.
//
//   x_error_probe wakeup      the wakeup, filtered: exits 0
//   x_error_probe unfiltered  the wakeup without the filter: exits 1
//   x_error_probe other       another request on the gone window, filtered:
//                             exits 1 (the filter drops nothing else)
//   x_error_probe late        the wakeup's answer read after SDL has ended,
//                             filtered: exits 0
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string_view>

#include "host/sdl/x_errors.hpp"

int main(int argc, char** argv) {
  const std::string_view mode = argc == 2 ? argv[1] : "";
  if (mode != "wakeup" && mode != "unfiltered" && mode != "other" && mode != "late") {
    std::fputs("usage: x_error_probe wakeup|unfiltered|other|late\n", stderr);
    return 2;
  }
  // As the window does it: before SDL's video starts.
  if (mode != "unfiltered") host::ignoreWakeupsToClosedWindows();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "x_error_probe: no X display (%s)\n", SDL_GetError());
    return 3;
  }
  SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info)) {
    std::fprintf(stderr, "x_error_probe: no window (%s)\n", SDL_GetError());
    return 3;
  }
  const Window gone = info.info.x11.window;
  SDL_DestroyWindow(window);
  SDL_PumpEvents();  // the destruction reaches the server

  Display* other = XOpenDisplay(nullptr);
  if (other == nullptr) return 3;
  if (mode == "other") {
    XMapWindow(other, gone);
  } else {
    XEvent wakeup{};
    wakeup.xclient.type = ClientMessage;
    wakeup.xclient.window = gone;
    wakeup.xclient.format = 32;
    XSendEvent(other, gone, False, NoEventMask, &wakeup);
  }
  if (mode == "late") {
    // The answer read only once SDL has ended and put back the handler it
    // found at its start, as when SDL closes its own connections.
    XFlush(other);
    SDL_Quit();
    XSync(other, False);
    XCloseDisplay(other);
  } else {
    XSync(other, False);  // the server's answer is read here
    XCloseDisplay(other);
    SDL_Quit();
  }
  std::puts("x_error_probe: ended normally");
  return 0;
}
