/*
 * Holds two Xlib handlers in file-level statics: an error filter that chains to the handler found
 * when it was installed, and an I/O error handler that runs the callback a DisplayLoss stored,
 * under a mutex, then ends the process. The DisplayLoss constructor swaps that handler in and the
 * destructor puts the earlier one back.
 */
#include "host/sdl/x_errors.hpp"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

namespace host {
namespace {

XErrorHandler previous = nullptr;

int dropWakeupsToClosedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previous != nullptr ? previous(display, error) : 0;
}

// Guards lastWords and previousIoHandler between a DisplayLoss's setup, its teardown and the
// handler.
std::mutex lastWordsLock;
std::function<void()> lastWords;
XIOErrorHandler previousIoHandler = nullptr;

int endOnDisplayLoss(Display* /*display*/) {
  // Never unlocked: the first thread here ends the process.
  lastWordsLock.lock();
  std::fprintf(stderr, "malvix: the connection to the display is lost\n");
  std::fflush(stderr);
  if (lastWords) lastWords();
  // ::_exit skips stdio's flushing at exit, so buffered output the callback wrote would be lost
  // without these.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(1);
}

bool onX() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::string_view(driver) == "x11";
}

}  // namespace

DisplayLoss::DisplayLoss(std::function<void()> words) {
  if (!onX()) return;
  const std::lock_guard<std::mutex> hold(lastWordsLock);
  lastWords = std::move(words);
  previousIoHandler = XSetIOErrorHandler(endOnDisplayLoss);
}

DisplayLoss::~DisplayLoss() {
  if (!onX()) return;
  const std::lock_guard<std::mutex> hold(lastWordsLock);
  XSetIOErrorHandler(previousIoHandler);
  lastWords = nullptr;
}

void ignoreWakeupsToClosedWindows() {
  // A static local's initializer runs once, so a second call cannot install the filter again and
  // leave previous pointing at the filter itself.
  static const bool installed = [] {
    previous = XSetErrorHandler(dropWakeupsToClosedWindows);
    return true;
  }();
  (void)installed;
}

}  // namespace host
