/*
 * Sets the title through SDL, then under X11 writes four properties itself: the UTF-8 title in
 * _NET_WM_NAME and _NET_WM_ICON_NAME, and latin1Title's form in WM_NAME and WM_ICON_NAME. On any
 * other driver SDL's own title is all there is.
 */
#include "host/sdl/window_title.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "host/edit/work_policy.hpp"

namespace host {
namespace {

void setText(Display* display, ::Window window, const char* property, Atom type,
             const std::string& text) {
  // Format 8 with the byte count stores the text as raw bytes, and PropModeReplace overwrites
  // whatever SDL wrote.
  XChangeProperty(display, window, XInternAtom(display, property, False), type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

}  // namespace

void setWindowTitle(SDL_Window* window, const std::string& title) {
  SDL_SetWindowTitle(window, title.c_str());
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const ::Window xWindow = info.info.x11.window;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  setText(display, xWindow, "_NET_WM_NAME", utf8, title);
  setText(display, xWindow, "_NET_WM_ICON_NAME", utf8, title);
  const std::string latin1 = latin1Title(title);
  setText(display, xWindow, "WM_NAME", XA_STRING, latin1);
  setText(display, xWindow, "WM_ICON_NAME", XA_STRING, latin1);
  // Sends the property changes to the server now, rather than leaving them queued in the client.
  XFlush(display);
}

}  // namespace host
