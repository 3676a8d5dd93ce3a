#include "host/pacing/window_wait.hpp"

#include <algorithm>

namespace host {

uint32_t lookPeriodMs(bool cardDrivesTime) {
  return cardDrivesTime ? kLookMs : kRestingLookMs;
}

uint32_t windowWaitMs(const WaitConcerns& c) {
  const uint32_t period = lookPeriodMs(c.cardDrivesTime);
  const uint32_t untilLook = period - std::min(period, c.sinceLookMs);
  uint32_t wait = c.untilBlinkMs <= untilLook + kLookSlackMs ? c.untilBlinkMs : untilLook;
  if (c.cardDrivesTime) wait = std::min(wait, kCardCheckMs);
  if (!c.firstPictureShown) wait = std::min(wait, kFirstPictureMs);
  // The play cursor moves at the display's pace while the editor plays,
  // until the sound has passed the view (a scroll is a pass of the editor,
  // whose finished picture wakes the loop).
  if (c.playCursorMoves) wait = std::min(wait, kCursorFrameMs);
  return wait;
}

}  // namespace host
