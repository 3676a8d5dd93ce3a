// A signal named as the shell names it in `kill -l` and `trap`: SIGTERM,
// SIGINT, SIGRTMIN+2; "signal N" for a number no signal has.
#pragma once

#include <string>

namespace host {

std::string signalName(int sig);

}  // namespace host
