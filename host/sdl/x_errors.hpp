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

namespace host {

// Installs the filter once SDL's video runs on X (a no-op on any other
// video driver, and when called again).
void ignoreWakeupsToClosedWindows();

}  // namespace host
