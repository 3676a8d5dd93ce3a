// How large the window opens: a whole multiple of 640 x 480 that fits the
// display. Pure, so that the rule is tested as a table apart from SDL.
#pragma once

#include <string>

namespace host {

struct WindowScale {
  int scale = 1;
  // The scale asked for did not fit and was brought down to this one.
  bool broughtDown = false;
};

// The largest scale the settings take.
inline constexpr int kLargestScale = 8;

// The window's scale on a display whose usable area is `width` x `height`:
// for `asked` 0 the largest whole scale up to kLargestScale at which the
// 640 x 480 window fits; for a scale asked for, that one when it fits, else
// brought down to the largest that does. Never below 1, however small the
// display.
WindowScale windowScale(int asked, int width, int height);

// The line said when an asked scale was brought down (after "malvix: ").
std::string scaleBroughtDownLine(int asked, const WindowScale& used, int width, int height);

}  // namespace host
