// The window's title as every reader of it sees it: SDL's own, and under X
// the UTF-8 title in _NET_WM_NAME with a Latin-1 form in WM_NAME, whatever
// the C library's locale.
#pragma once

#include <SDL.h>

#include <string>

namespace host {

// Sets `window`'s title to the UTF-8 text `title`. SDL alone would write X's
// properties in the locale's encoding, which without a UTF-8 locale leaves
// no _NET_WM_NAME and the UTF-8 bytes in WM_NAME as if they were Latin-1.
void setWindowTitle(SDL_Window* window, const std::string& title);

}  // namespace host
