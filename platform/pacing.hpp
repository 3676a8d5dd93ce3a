// How fast the machine answers the program's polling of the mouse: an idle
// poll waits for input (at most kIdlePoll); a held button repeats on the
// familiar schedule of scroll arrows.
#pragma once

#include <chrono>

namespace pc {

// The longest an idle poll waits for input before it answers anyway.
inline constexpr std::chrono::milliseconds kIdlePoll{250};
inline constexpr std::chrono::milliseconds kFirstRepeatDelay{300};
inline constexpr std::chrono::milliseconds kRepeatInterval{100};

}  // namespace pc
