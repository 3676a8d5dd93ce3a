#include "host/sdl/x_window_manager.hpp"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace host {
namespace {

// Set by noteError while a probe's requests are under way: the server
// refused one (a window that has gone).
bool refused = false;

int noteError(Display* /*display*/, XErrorEvent* /*error*/) {
  refused = true;
  return 0;
}

// Xlib's errors noted instead of handled while it lives: the previous
// handler (SDL's, or the window's filter before it) is put back after a sync
// that has seen every reply.
class ErrorsNoted {
 public:
  explicit ErrorsNoted(Display* display) : display_(display) {
    XSync(display_, False);  // errors of earlier requests go to their own handler
    refused = false;
    previous_ = XSetErrorHandler(noteError);
  }
  ~ErrorsNoted() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorsNoted(const ErrorsNoted&) = delete;
  ErrorsNoted& operator=(const ErrorsNoted&) = delete;

 private:
  Display* display_;
  XErrorHandler previous_ = nullptr;
};

// Window `of`'s property `name` as one window, or None.
Window windowProperty(Display* display, Window of, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window value = None;
  if (XGetWindowProperty(display, of, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data != nullptr) XFree(data);
  return value;
}

// Whether window `of`'s list of atoms `name` holds `wanted`.
bool listsAtom(Display* display, Window of, Atom name, Atom wanted) {
  bool found = false;
  long offset = 0;  // in 32-bit units, as the server counts them
  unsigned long after = 1;
  while (!found && after > 0) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, of, name, offset, 256, False, XA_ATOM, &type, &format, &count,
                           &after, &data) != Success) {
      return false;
    }
    if (type == XA_ATOM && format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == wanted;
    } else {
      after = 0;
    }
    if (data != nullptr) XFree(data);
    offset += static_cast<long>(count);
  }
  return found;
}

}  // namespace

WindowManagerFacts windowManagerFacts(SDL_Window* window) {
  WindowManagerFacts facts;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return facts;
  }
  facts.x11 = true;
  Display* display = info.info.x11.display;
  const Window root = DefaultRootWindow(display);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const ErrorsNoted noted(display);
  const Window manager = windowProperty(display, root, check);
  if (manager == None) return facts;
  // A manager that ended without clearing the root's property leaves it
  // naming a window that has gone: asking that window is refused.
  facts.managerRuns = windowProperty(display, manager, check) == manager && !refused;
  facts.doesFullScreen = listsAtom(display, root, XInternAtom(display, "_NET_SUPPORTED", False),
                                   XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  return facts;
}

}  // namespace host
