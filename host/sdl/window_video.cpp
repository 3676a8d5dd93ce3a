#include "host/sdl/window_video.hpp"

#include <SDL.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/sdl/display_answer.hpp"
#include "host/sdl/quiet_wayland.hpp"
#include "host/sdl/x_errors.hpp"
#include "host/sound/sound_output.hpp"

namespace host {
namespace {

// SDL's video drivers that draw into memory only.
bool showsNothing(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy";
}

}  // namespace

WindowVideo::WindowVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  quietWayland();
  ignoreWakeupsToClosedWindows();
  // Held until SDL's own connections are set up.
  const DisplayHold hold = endUnlessDisplayAnswers("malvix");
  const std::string missing = hold.held()
                                  ? "cannot open the window on the display " + hold.display()
                                  : std::string("no display to open the window on");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "malvix: %s (%s)\n", missing.c_str(), SDL_GetError());
    return;
  }
  initialised_ = true;
  // Without a display SDL falls back to a video driver that shows nothing,
  // and the program would wait at a screen nobody sees. Only a user who
  // asks for such a driver by name gets it.
  if (const char* driver = SDL_GetCurrentVideoDriver();
      driver != nullptr && showsNothing(driver) && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    std::fprintf(stderr, "malvix: %s (set SDL_VIDEODRIVER=%s to run without one)\n",
                 missing.c_str(), driver);
    return;
  }
  started_ = true;
}

WindowVideo::~WindowVideo() {
  if (initialised_) quitSdl();
}

}  // namespace host
