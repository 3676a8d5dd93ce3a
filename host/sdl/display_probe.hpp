// Asks an X display's socket, without libxcb, what it does with a
// connection: after libxcb's connection failed, this tells a server that
// dropped it while resetting from one that refused it or from none at all.
#pragma once

#include <string>

#include "host/settings/display_retry.hpp"

namespace host {

// Connects to the display named as libxcb reads the name (":N" and
// "unix:N" on the local socket, abstract then in /tmp/.X11-unix; "HOST:N"
// over TCP, port 6000 + N), sends a connection setup without
// authorisation and reads the first byte of the answer. Blocks as long as
// the server takes to answer; the caller's watchdog bounds it.
SetupReply probeDisplay(const std::string& name);

}  // namespace host
