/*
 * Hands boxes, the title and full screen to the window and the SDL helpers, and runs the file
 * chooser with its dialog parented to the window. givesUpWaiting reads the queued events directly
 * rather than through the loop. askFile gives the chooser a callback that pushes the registered
 * event to wake the loop, and fileChosen then polls for the answer.
 */
#include "host/sdl/window_interface.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include "host/sdl/loop_events.hpp"
#include "host/sdl/message_box.hpp"
#include "host/sdl/window_title.hpp"

namespace host {
namespace {

// The window's X11 id, for a dialog to stand over it; 0 on another video
// driver.
uint64_t x11Id(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Any failure to read the window manager info, or a driver other than X11, gives 0, which leaves
  // the dialog without a parent.
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<uint64_t>(info.info.x11.window);
}

}  // namespace

WindowInterface::WindowInterface(Window& window)
    : window_(window), chooserAnswered_(SDL_RegisterEvents(1)) {}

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
  // The quit is only peeked, so it stays queued for the loop to ask about closing.
  bool givenUp = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
  SDL_Event e;
  // Key presses are taken out one by one; only Esc gives up, and the rest are dropped.
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0) {
    if (e.key.keysym.sym == SDLK_ESCAPE) givenUp = true;
  }
  // This range drops key releases, text and mouse events queued while waiting.
  SDL_FlushEvents(SDL_KEYUP, SDL_MOUSEWHEEL);
  return givenUp;
}

bool WindowInterface::askFile(const chooser::ChooserRequest& request) {
  chooser::ChooserRequest asked = request;
  asked.parentWindow = x11Id(window_.sdlWindow());
  // The lambda captures the event type by value, not this.
  return chooser_.ask(asked, [type = chooserAnswered_] { pushLoopEvent(type); });
}

std::optional<chooser::ChooserAnswer> WindowInterface::fileChosen() {
  return chooser_.poll();
}

}  // namespace host
