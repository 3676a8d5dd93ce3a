// A key as the machine's keyboard buffer holds it: ASCII, or 0 followed by
// the scan code for keys without one. Printable keys come as their text
// (TextTyped), not as codes.
#pragma once

#include <cstdint>
#include <vector>

#include "host/session/input_events.hpp"

namespace host {

// The codes for `key`; none for a key that arrives as text or that the
// keyboard buffer has no code for. Ctrl with a letter is its control code.
std::vector<uint8_t> keyCodes(const KeyPress& key);

}  // namespace host
