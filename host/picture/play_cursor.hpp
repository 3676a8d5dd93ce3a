// The play cursor: while the editor plays, a thin line in the wave area at
// the sample being heard, when that sample is in view. The window draws it
// through the adapter's marker, over the picture as the mouse pointer is:
// the screen's contents never change for it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/host_port.hpp"

namespace host {

// Light cyan: neither the wave, a mark nor the pick.
inline constexpr uint8_t kPlayCursorColour = 11;

// The sample heard: `nextSample`, the next one the player plays, less the
// samples the machine's time is ahead of the sound (`behindClocks` PIT
// clocks, 72 a sample). Below 0 before the recording's first is heard.
int64_t heardSample(int64_t nextSample, uint64_t behindClocks);

// The column of the wave area showing the sample `heard`, mapped as the
// editor maps a mark (its offset from the view's first sample over the
// samples a column, at least 1); none when it is outside the view.
std::optional<int> playCursorColumn(int64_t heard, pc::StatePort::View view, int columns);

// Whether the sample heard has passed the view's end, so that the cursor
// cannot show again before the view changes (a pass of the editor, which
// the window hears of).
bool playCursorPassed(int64_t heard, pc::StatePort::View view);

// The cursor at the sample `heard` (the player as read this turn; none
// while it does not play the recording) in the editor's view and wave area
// as the port reports them: the marker to draw, none (x -1) while nothing
// plays or the sample heard is out of view.
pc::HostPort::Marker playCursorMarker(std::optional<int64_t> heard, const pc::HostPort& port);

// Whether the cursor may still move in the present view: the recording
// plays and the sample heard has not passed the view's end.
bool playCursorMayMove(std::optional<int64_t> heard, const pc::HostPort& port);

}  // namespace host
