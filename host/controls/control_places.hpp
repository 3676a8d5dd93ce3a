// Where the editor's controls stand on the 640 x 350 screen, as the host
// clicks them for a key or the wheel: one point inside each control's hit
// area, and the track's scale. Handed in by the composition root, which
// reads them from the program's layout (host/app/control_places.hpp).
#pragma once

#include <cstdint>

namespace host {

// A click the host makes for the user: the buttons pressed at (x, y) and
// then released there (bit 0 left, bit 1 right, as the mouse driver has
// them).
struct ControlClick {
  int x = 0;
  int y = 0;
  uint16_t buttons = 0;
  friend bool operator==(const ControlClick&, const ControlClick&) = default;
};

struct ControlPlaces {
  struct Point {
    int x = 0;
    int y = 0;
  };
  Point play, stop;                   // the top row's buttons
  Point back, forward;                // the scroll arrows
  Point zoomIn, zoomOut;              // the zoom panel's buttons
  int trackY = 0;                     // a line of the scroll bar's track
  int scaleLeft = 0;                  // the track's scale: the column standing for sample 0
  int scaleLength = 0;                // its columns to the recording's end
  int trackFirst = 0, trackLast = 0;  // the track's first and last columns that centre
};

}  // namespace host
