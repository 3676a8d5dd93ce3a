#include "host/app/control_places.hpp"

#include "malvix/layout.hpp"

namespace host {
namespace {

namespace m = malvix;

ControlPlaces::Point middleOf(const m::Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

ControlPlaces programControlPlaces() {
  ControlPlaces p;
  p.play = middleOf(m::kPlayButton);
  p.stop = middleOf(m::kStopButton);
  p.back = middleOf(m::kScrollBack);
  p.forward = middleOf(m::kScrollForward);
  p.zoomIn = middleOf(m::kZoomIn.box);
  p.zoomOut = middleOf(m::kZoomOut.box);
  p.trackY = (m::kTrack.top + m::kTrack.bottom) / 2;
  p.scaleLeft = m::kScaleLeft;
  p.scaleLength = m::kScaleLength;
  // The back line itself scrolls back; from the next column to the scale's
  // last, before the forward line, a press centres the view.
  p.trackFirst = m::kBackLine + 1;
  p.trackLast = m::kScaleRight;
  return p;
}

}  // namespace host
