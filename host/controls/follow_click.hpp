// The view following the sound (--follow): once the sample heard has left
// the editor's view, the window clicks the scroll bar's track where the
// view then begins at that sample, as a user would; one click a view, so
// that a view the click cannot move is not clicked again and again.
#pragma once

#include <cstdint>
#include <optional>

#include "host/controls/control_places.hpp"

namespace host {

struct FollowFacts {
  bool on = false;               // --follow, or F
  bool editing = false;          // the editor at work
  bool free = false;             // no button held, by the user or for a key
  std::optional<int64_t> heard;  // the sample heard, none while not playing
  int64_t first = 0;             // the view: its first sample and width
  int64_t width = 0;
  int64_t samples = 0;             // the recording's samples
  bool clickedInThisView = false;  // a follow click was made since the view last changed
};

// The track's column whose click centres the editor's view so that it
// begins at `heard` (at most a column's worth of samples before it), or
// none when the view is to stay.
std::optional<ControlClick> followClick(const FollowFacts& facts, const ControlPlaces& places);

}  // namespace host
