// A display that takes the connection and never answers would hold SDL's
// video start, and the program, for ever without a word. Before SDL
// starts, the X display is asked once, under a watchdog.
#pragma once

#include <chrono>

namespace host {

// How long the X server has to answer a connection: the setup takes a
// round trip or two, well within this on the slowest remote link.
inline constexpr std::chrono::seconds kDisplayAnswerLimit{5};

// Opens and closes a connection to the X display SDL would use
// (host/settings/display_named.hpp). When it has not answered within
// kDisplayAnswerLimit, says "PROGRAM: the display NAME does not answer" on
// standard error and ends the process with status 1. A display that refuses
// the connection, or none named, returns at once, for SDL to say why.
void endUnlessDisplayAnswers(const char* program);

}  // namespace host
