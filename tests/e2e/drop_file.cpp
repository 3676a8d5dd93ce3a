// Drops a file on a window as a file manager does, through the XDND
// protocol: XdndEnter offering text/uri-list, XdndPosition at the window's
// middle, XdndDrop once the window has answered with XdndStatus, the file's
// URI handed over on the window's SelectionRequest, and XdndFinished
// waited for. Ends with 0 when the window accepted and finished the drop.
//
//   drop_file WINDOW-ID PATH      (the id decimal, as xdotool prints it)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long kVersion = 5;
constexpr int kWaitSeconds = 10;

struct Atoms {
  Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList;
};

Atoms atomsOf(Display* d) {
  const auto a = [d](const char* name) { return XInternAtom(d, name, False); };
  return {a("XdndAware"),     a("XdndEnter"),      a("XdndPosition"),
          a("XdndStatus"),    a("XdndDrop"),       a("XdndFinished"),
          a("XdndSelection"), a("XdndActionCopy"), a("text/uri-list")};
}

// `path` as a file URI, every byte but the unreserved ones escaped.
std::string fileUri(const std::string& path) {
  std::string uri = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "\r\n";
}

void send(Display* d, Window target, Atom type, const long (&data)[5]) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
  XSendEvent(d, target, False, NoEventMask, &e);
  XFlush(d);
}

// The next event, waited for up to kWaitSeconds; false when none came.
bool nextEvent(Display* d, XEvent& e) {
  while (XPending(d) == 0) {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(d), &fds);
    timeval wait{kWaitSeconds, 0};
    if (select(ConnectionNumber(d) + 1, &fds, nullptr, nullptr, &wait) <= 0) return false;
  }
  XNextEvent(d, &e);
  return true;
}

// Hands the URI list to the window that asks for the drop's data.
void answerRequest(Display* d, const XSelectionRequestEvent& r, const Atoms& atoms,
                   const std::string& uris) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  reply.xselection.property = None;
  if (r.target == atoms.uriList) {
    const Atom property = r.property != None ? r.property : r.target;
    XChangeProperty(d, r.requestor, property, r.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uris.data()),
                    static_cast<int>(uris.size()));
    reply.xselection.property = property;
  }
  XSendEvent(d, r.requestor, False, NoEventMask, &reply);
  XFlush(d);
}

// Waits for the client message `type` from the target, answering requests
// for the data meanwhile; its data, or false when none came.
bool awaitMessage(Display* d, Atom type, const Atoms& atoms, const std::string& uris,
                  long (&data)[5]) {
  XEvent e;
  while (nextEvent(d, e)) {
    if (e.type == SelectionRequest) answerRequest(d, e.xselectionrequest, atoms, uris);
    if (e.type == ClientMessage && e.xclient.message_type == type) {
      for (int i = 0; i < 5; ++i) data[i] = e.xclient.data.l[i];
      return true;
    }
  }
  return false;
}

int fail(const char* why) {
  std::fprintf(stderr, "drop_file: %s\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: drop_file WINDOW-ID PATH\n", stderr);
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return fail("cannot open the display");
  const auto target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  const Atoms atoms = atomsOf(d);
  const std::string uris = fileUri(argv[2]);
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, atoms.selection, source, CurrentTime);
  if (XGetSelectionOwner(d, atoms.selection) != source) return fail("cannot own XdndSelection");

  // The window's middle on the screen, where the drop is.
  XWindowAttributes at;
  if (XGetWindowAttributes(d, target, &at) == 0) return fail("no such window");
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, target, DefaultRootWindow(d), at.width / 2, at.height / 2, &x, &y,
                        &child);
  const auto src = static_cast<long>(source);
  send(d, target, atoms.enter, {src, kVersion << 24, static_cast<long>(atoms.uriList), 0, 0});
  send(
      d, target, atoms.position,
      {src, 0, (static_cast<long>(x) << 16) | y, CurrentTime, static_cast<long>(atoms.actionCopy)});
  long status[5];
  if (!awaitMessage(d, atoms.status, atoms, uris, status)) return fail("no XdndStatus");
  if ((status[1] & 1) == 0) return fail("the window does not accept the drop");
  send(d, target, atoms.drop, {src, 0, CurrentTime, 0, 0});
  long finished[5];
  if (!awaitMessage(d, atoms.finished, atoms, uris, finished)) return fail("no XdndFinished");
  XCloseDisplay(d);
  return 0;
}
