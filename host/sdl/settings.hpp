// The host settings, read from the environment.
#pragma once

#include <optional>
#include <string>

#include "platform/machine_config.hpp"

namespace host {

struct Settings {
  pc::MachineConfig machine;
  // Window scale (the window is 640 * scale by 480 * scale at 4:3); 0 picks
  // the largest that fits the display, at most 2.
  int scale = 0;
  bool fullscreen = false;
};

// Reads MALVIX_MEMORY_KB, MALVIX_MOUSE, MALVIX_CPU, MALVIX_SCALE and
// MALVIX_FULLSCREEN.
// On a bad value, returns nullopt and sets `error` to one line saying what
// is wrong.
std::optional<Settings> readSettings(std::string& error);

}  // namespace host
