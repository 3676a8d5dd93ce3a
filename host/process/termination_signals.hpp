// SIGINT, SIGTERM and SIGHUP end the program the way Ctrl-Break does, so
// that the speaker player puts the timer back first: the handler only notes
// the signal (and wakes a thread waiting for one), and the host's loop hands
// it on to the machine, whose DOS ends the program with status 128 + the
// signal's number.
#pragma once

#include <chrono>
#include <functional>

#include "platform/host_port.hpp"

namespace host {

// Notes SIGINT, SIGTERM and SIGHUP from now on, instead of ending the
// process.
void catchTerminationSignals();
// Gives SIGINT, SIGTERM and SIGHUP back what they did before
// catchTerminationSignals().
void restoreTerminationSignals();
// Ignores SIGPIPE and SIGXFSZ from now on, so that a closed pipe, a reader
// gone or a file-size limit is a failed write, told, never the end of the
// editor with its edits.
void ignoreWriteSignals();
// Whether a signal has been noted and not yet handed on.
bool signalPending();
// The signal noted and not yet handed on (0: none), now taken.
int takePendingSignal();
// Ends the process by signal `sig` as if it had never been caught (so with
// status 128 + `sig` to a shell), standard output and error flushed first.
[[noreturn]] void endBySignal(int sig);
// Asks the machine to end the program when a signal was noted since the
// last call, after running `first` with the signal's number (the window
// saves unsaved edits there); says whether it did.
bool forwardPendingSignal(pc::HostPort& port, const std::function<void(int)>& first = {});

// Sleeps until a signal is noted (true) or stopWaitingForSignals() is
// called (false), so that a host waiting for other events can be woken by
// a signal without looking for one at a steady pace. One thread waits.
bool waitForSignal();
void stopWaitingForSignals();
// As waitForSignal(), for `limit` at most (negative: no limit): what woke it.
enum class Woken { kSignal, kStop, kTimeOut };
Woken waitForSignalFor(std::chrono::milliseconds limit);

}  // namespace host
