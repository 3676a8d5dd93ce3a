// What a failed connection to an X display is followed by, from what the
// display's socket showed when asked once more (host/sdl/display_probe.hpp).
// An X server resets when its last client leaves and drops, unanswered,
// every connection still being set up: such a display answers a moment
// later, and is never to be reported as missing.
#pragma once

namespace host {

// What the display's socket did with a connection setup of its own.
enum class SetupReply {
  kNoListener,        // nothing takes connections there (or no such name)
  kClosedUnanswered,  // taken, then closed without a word: a server resetting
  kAccepted,          // the server set the connection up
  kRefused,           // the server answered with a refusal (authorisation)
};

// Whether to connect again: while the server resets, or when it has just
// set a connection up. Not when nothing listens (there is no display) nor
// when the server refuses (it said why, and would say it again).
bool connectAgain(SetupReply reply);

}  // namespace host
