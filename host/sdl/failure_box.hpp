// The cause of an abnormal end in a native message box, for a user who
// started Malvix from the desktop and never sees standard error.
#pragma once

#include <string>

namespace host {

// Shows `lines` (standard error's lines about the end) in an error box with
// no parent window, and waits for it to be answered; nothing when `lines`
// is empty or no box can be shown (no display). SIGINT, SIGTERM and SIGHUP
// close the box (and a signal noted before it keeps it from showing): the
// signal's number is returned then, 0 otherwise.
int showFailureBox(const std::string& lines);

}  // namespace host
