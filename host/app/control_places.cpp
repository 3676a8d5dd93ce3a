#include "host/app/control_places.hpp"

#include "malvix/layout.hpp"

namespace host {
namespace {

ControlPlaces::Point middleOf(const malvix::Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

ControlPlaces programControlPlaces() {
  using namespace malvix;
  ControlPlaces p;
  p.play = middleOf(kPlayButton);
  p.stop = middleOf(kStopButton);
  p.back = middleOf(kScrollBack);
  p.forward = middleOf(kScrollForward);
  p.zoomIn = middleOf(kZoomIn.box);
  p.zoomOut = middleOf(kZoomOut.box);
  p.trackY = (kTrack.top + kTrack.bottom) / 2;
  p.scaleLeft = kScaleLeft;
  p.scaleLength = kScaleLength;
  // The back line itself scrolls back; from the next column to the scale's
  // last, before the forward line, a press centres the view.
  p.trackFirst = kBackLine + 1;
  p.trackLast = kScaleRight;
  return p;
}

}  // namespace host
