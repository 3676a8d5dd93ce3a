// Where the window clicks for a key: the program is worked with the mouse
// alone, so the window clicks its own buttons for the keys of a desktop
// audio editor (which key stands for which control is the keymap's,
// host/session/keymap.hpp). A pure rule over plain values, without SDL.
#pragma once

#include <cstdint>

#include "host/controls/control_places.hpp"

namespace host {

enum class Control : uint8_t {
  kPlay,
  kStop,
  kBack,           // the back arrow
  kForward,        // the forward arrow
  kBackWindow,     // the back arrow with the right button: a whole window
  kForwardWindow,  // the forward arrow with the right button
  kTrackFirst,     // the track's first column
  kTrackLast,      // the track's last column
  kZoomIn,
  kZoomOut,
};

// The click on `control`: where, and with which button.
ControlClick controlClick(Control control, const ControlPlaces& places);

}  // namespace host
