// How fast the machine answers the program's polling of the mouse: an idle
// poll waits for input or the next display frame; a held button repeats on
// the familiar schedule of scroll arrows.
#pragma once

#include <chrono>

namespace pc {

inline constexpr std::chrono::microseconds kFramePeriod{16'667};  // 60 frames a second
inline constexpr std::chrono::milliseconds kFirstRepeatDelay{300};
inline constexpr std::chrono::milliseconds kRepeatInterval{100};

}  // namespace pc
