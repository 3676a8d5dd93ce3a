#include "host/sdl/x_errors.hpp"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <string_view>

namespace host {
namespace {

XErrorHandler previous = nullptr;

int dropWakeupsToClosedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

void ignoreWakeupsToClosedWindows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") return;
  static const bool installed = [] {
    previous = XSetErrorHandler(dropWakeupsToClosedWindows);
    return true;
  }();
  (void)installed;
}

}  // namespace host
