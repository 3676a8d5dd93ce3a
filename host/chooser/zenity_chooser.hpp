// Asking zenity's GTK file chooser, a child process of our own: started with
// its input from /dev/null, its answer read from its output, ended and
// reaped when the editor stops asking.
#pragma once

#include <string>

#include "host/chooser/chooser_request.hpp"
#include "host/chooser/stop_signal.hpp"

namespace host::chooser {

// Runs `zenity` (its path) for `request` until it answers: status 0 and
// the name on its output is the file chosen, status 1 cancelled, anything
// else a failure named in one line with the last line zenity wrote on its
// error output. zenity runs in a process group of its own, with every
// signal as by default and none blocked (the editor ignores some). When
// `stop` is raised first, zenity's process group is ended (SIGTERM,
// SIGKILL after 2 s) and zenity reaped, and the answer is cancelled.
ChooserAnswer runZenity(const std::string& zenity, const ChooserRequest& request,
                        const StopSignal& stop);

}  // namespace host::chooser
