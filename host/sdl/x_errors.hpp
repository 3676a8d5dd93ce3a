// Keeps Xlib from ending the process over a wakeup sent to a window that is
// already gone.
//
// SDL wakes the thread that waits for events by sending a message to its
// window over a second connection to the X server. An event pushed from
// another thread just as the waiting thread has woken on its own and closes
// the window reaches the server after the window: the server answers
// BadWindow on that connection, and Xlib's default handler ends the process
// with status 1 when it reads the answer (at the latest when SDL closes the
// connection). Nobody waits for that message any more, so the error is
// dropped; every other error goes to the handler there was before.
#pragma once

#include <functional>

namespace host {

// Installs the filter, before SDL's video starts (a no-op when called
// again). SDL takes the handler it finds at its start for the one to
// chain to and puts it back when it ends, just before it closes its
// connections, which is where a late wakeup's answer is often read: a
// filter installed after SDL's start would be gone by then. Nothing
// changes for a video driver other than X's.
void ignoreWakeupsToClosedWindows();

// While it lives, losing the connection to the X server (the server ended,
// a logout, a remote link gone) runs `lastWords` on the thread that met the
// loss, says so on standard error and ends the process with status 1 at
// once: Xlib allows nothing else, and the other threads may be waiting on
// that connection. A second thread meeting the loss waits for the end.
class DisplayLoss {
 public:
  explicit DisplayLoss(std::function<void()> lastWords);
  ~DisplayLoss();
  DisplayLoss(const DisplayLoss&) = delete;
  DisplayLoss& operator=(const DisplayLoss&) = delete;
};

}  // namespace host
