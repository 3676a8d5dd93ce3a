// The scroll bar's scale: the whole recording maps onto the kScaleLength
// pixels from kScaleLeft, for the thumb and for the mark ticks alike.
#pragma once

#include <cstdint>

#include "malvix/layout.hpp"
#include "malvix/voice_buffer.hpp"

namespace malvix {

// An empty recording has no scale: the thumb then covers the whole track,
// since the window shows all there is, and no mark gets a tick.
struct Empty_Thumb {
  int left;
  int right;
};
inline constexpr Empty_Thumb kThumbOfEmpty{kScaleLeft, kScaleRight};
inline constexpr int kNoTick = kScaleLeft;

// x on the scroll bar of byte `bytes` of the recording:
// kScaleLeft + trunc(bytes / Play_Len * kScaleLength), or `whenEmpty` for an
// empty one.
inline int Track_Position(int32_t bytes, int whenEmpty) {
  if (Play_Len == 0) return whenEmpty;
  double v = bytes / static_cast<double>(Play_Len) * static_cast<double>(kScaleLength);
  // Far outside the screen every position clips alike; keep the conversion
  // within range.
  if (v > 32767.0) v = 32767.0;
  if (v < -32768.0) v = -32768.0;
  return kScaleLeft + static_cast<int>(v);
}

}  // namespace malvix
