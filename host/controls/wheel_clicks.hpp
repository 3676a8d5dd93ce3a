// The wheel as clicks on the editor's controls: each notch one click on a
// scroll arrow (with Ctrl, on Zoom In or Out), and a fast wheel's burst
// held to a few clicks, so that it never queues seconds of redrawing.
#pragma once

#include <optional>

#include "host/controls/control_places.hpp"

namespace host {

// The click for `notches` of the wheel, counted positive forward (towards
// the user, or to the right): the forward arrow, or the back arrow; with
// Ctrl, Zoom Out forward and Zoom In back (the program's zoom keeps the
// window's middle: it has no zoom about a column). None for no notch or
// outside the editor.
std::optional<ControlClick> wheelClick(int notches, bool ctrl, bool editing,
                                       const ControlPlaces& places);

// The notches not yet clicked. While the program has not taken the clicks
// made before, notches wait here, at most kMostPending of them: the rest of
// a burst is dropped. A notch for another click starts again.
class WheelBacklog {
 public:
  static constexpr int kMostPending = 3;

  void add(const ControlClick& click, int notches);
  // How many clicks of `click` to make now: none while `programBusy` (the
  // pointer events sent before are not all taken), else all that wait.
  int take(bool programBusy, ControlClick& click);
  int pending() const { return pending_; }

 private:
  ControlClick click_;
  int pending_ = 0;
};

}  // namespace host
