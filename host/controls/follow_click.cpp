#include "host/controls/follow_click.hpp"

#include <algorithm>

namespace host {

std::optional<ControlClick> followClick(const FollowFacts& f, const ControlPlaces& places) {
  if (!f.on || !f.editing || !f.free || !f.heard || f.clickedInThisView || f.samples <= 0 ||
      f.width <= 0) {
    return std::nullopt;
  }
  const int64_t heard = *f.heard;
  if (f.first <= heard && heard < f.first + f.width) return std::nullopt;
  // The editor centres the view on samples * (X - scaleLeft) / scaleLength:
  // the column at or just before heard + half the width.
  const int64_t centre = heard + f.width / 2;
  const int64_t column = places.scaleLeft + centre * places.scaleLength / f.samples;
  const int x = static_cast<int>(std::clamp<int64_t>(column, places.trackFirst, places.trackLast));
  return ControlClick{x, places.trackY, 1};
}

}  // namespace host
