// What the window finds out about the display's window manager, through
// Xlib on SDL's own connection, for choosing how to go full screen
// (host/picture/full_screen_way.*).
#pragma once

#include <SDL.h>

#include "host/picture/full_screen_way.hpp"

namespace host {

// The facts about the manager of `window`'s display, asked of the X server
// each time, since a manager may start or end while the window is open. A
// window that is not an X window gives x11 false. An error from the server
// (the check window of a manager that has ended) only counts as no manager.
WindowManagerFacts windowManagerFacts(SDL_Window* window);

}  // namespace host
