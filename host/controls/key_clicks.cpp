/*
 * Maps each Control to a ControlClick by taking a point from ControlPlaces and a button. The two
 * window-wide scrolls reuse the arrows' points with the right button instead of the left.
 */
#include "host/controls/key_clicks.hpp"

namespace host {
namespace {

constexpr uint16_t kLeftButton = 1;
constexpr uint16_t kRightButton = 2;  // the scroll arrows move a whole window

ControlClick clickAt(ControlPlaces::Point at, uint16_t buttons) {
  return {at.x, at.y, buttons};
}

}  // namespace

ControlClick controlClick(Control control, const ControlPlaces& places) {
  switch (control) {
    case Control::kPlay:
      return clickAt(places.play, kLeftButton);
    case Control::kStop:
      return clickAt(places.stop, kLeftButton);
    case Control::kBack:
      return clickAt(places.back, kLeftButton);
    case Control::kForward:
      return clickAt(places.forward, kLeftButton);
    case Control::kBackWindow:
      return clickAt(places.back, kRightButton);
    case Control::kForwardWindow:
      return clickAt(places.forward, kRightButton);
    // The track's ends are clicked on trackY at its first or last centring column.
    case Control::kTrackFirst:
      return clickAt({places.trackFirst, places.trackY}, kLeftButton);
    case Control::kTrackLast:
      return clickAt({places.trackLast, places.trackY}, kLeftButton);
    case Control::kZoomIn:
      return clickAt(places.zoomIn, kLeftButton);
    case Control::kZoomOut:
      // kZoomOut breaks out to the shared return below. Any value not matched by a case, including
      // one cast from outside the enum, also gets the Zoom Out click rather than falling off the
      // function's end.
      break;
  }
  return clickAt(places.zoomOut, kLeftButton);
}

}  // namespace host
