/*
 * Turns wheel notches into one control click. WheelBacklog keeps that click with a capped count,
 * and take hands the whole count out once the program is no longer busy.
 */
#include "host/controls/wheel_clicks.hpp"

#include <algorithm>
#include <utility>

namespace host {

std::optional<ControlClick> wheelClick(int notches, bool ctrl, bool editing,
                                       const ControlPlaces& places) {
  if (!editing || notches == 0) return std::nullopt;
  const bool forward = notches > 0;
  const ControlPlaces::Point at =
      ctrl ? (forward ? places.zoomOut : places.zoomIn) : (forward ? places.forward : places.back);
  return ControlClick{at.x, at.y, 1};
}

void WheelBacklog::add(const ControlClick& click, int notches) {
  if (notches <= 0) return;
  // A different click replaces the old one and its count: 2 pending forward notches followed by 1
  // back notch leave 1 back click.
  if (pending_ == 0 || !(click == click_)) {
    click_ = click;
    pending_ = 0;
  }
  pending_ = std::min(pending_ + notches, kMostPending);
}

int WheelBacklog::take(bool programBusy, ControlClick& click) {
  if (programBusy || pending_ == 0) return 0;
  click = click_;
  return std::exchange(pending_, 0);
}

}  // namespace host
