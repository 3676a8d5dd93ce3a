#include "host/sound/stall_rule.hpp"

#include <algorithm>

namespace host::card {

StallLook lookForStall(const StallWatch& watch, StallTime lastCall, StallTime now) {
  StallLook look{false, watch};
  // The first look cannot tell how long ago the checker last ran: it
  // counts as after a gap.
  const bool looked = watch.lastLook != StallTime{};
  if (!looked || now - watch.lastLook > kStallLimit) look.watch.quietFrom = now;
  look.watch.lastLook = now;
  const StallTime quietSince = std::max(lastCall, look.watch.quietFrom);
  look.stalled = now - quietSince >= kStallLimit;
  return look;
}

}  // namespace host::card
