// The play cursor's probe, which the window's main installs on the host
// port: it reads the program's speaker player (digitize/vpmod), which the
// rest of the host does not know.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host_port.hpp"

namespace host {

// The next sample the speaker player will play, counted from the
// recording's start, while it plays the recording from the voice buffer;
// none while it is not playing or plays a file's stream.
std::optional<int64_t> playerNextSample();

// Installs playerNextSample on `port`, with the editor's wave area.
void installPlayerProbe(pc::HostPort& port);

}  // namespace host
