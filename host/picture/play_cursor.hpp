// The play cursor: while the editor plays, a thin line in the wave area at
// the sample being heard, when that sample is in view. The window draws it
// through the adapter's marker, over the picture as the mouse pointer is:
// the screen's contents never change for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/host_port.hpp"

namespace host {

// Where the play cursor comes from, given by the window's main, which knows
// the program: the next sample the speaker player will play (counted from
// the recording's start), none while it is not playing the recording; and
// the wave area's columns and lines.
struct PlayCursorSource {
  std::function<std::optional<int64_t>()> nextSample;
  int columns = 640;
  int top = 0;
  int bottom = 0;
  uint8_t colour = 11;  // light cyan: neither the wave, a mark nor the pick
};

// The column of the wave area showing the sample heard: `nextSample` less
// the samples the machine's time is ahead of the sound (`behindClocks` PIT
// clocks, 72 a sample), mapped as the editor maps a mark (its offset from
// the view's first sample over the samples a column, at least 1); none when
// it is outside the view.
std::optional<int> playCursorColumn(int64_t nextSample, uint64_t behindClocks,
                                    pc::StatePort::View view, int columns);

// Whether the sample heard has passed the view's end, so that the cursor
// cannot show again before the view changes (a pass of the editor, which
// the window hears of).
bool playCursorPassed(int64_t nextSample, uint64_t behindClocks, pc::StatePort::View view);

}  // namespace host
