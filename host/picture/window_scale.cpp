/*
 * Finds the largest whole multiple of 640 x 480 that fits the usable display, starting from the
 * asked scale or kLargestScale, and words the notice when an asked scale was lowered.
 */
#include "host/picture/window_scale.hpp"

namespace host {
namespace {

bool fits(int scale, int width, int height) {
  return 640 * scale <= width && 480 * scale <= height;
}

}  // namespace

WindowScale windowScale(int asked, int width, int height) {
  int scale = asked > 0 ? asked : kLargestScale;
  while (scale > 1 && !fits(scale, width, height)) --scale;
  // Asked 3 on 1600 x 900: scales 3 and 2 are too tall, so {1, true}.
  return {scale, asked > 0 && scale < asked};
}

std::string scaleBroughtDownLine(int asked, const WindowScale& used, int width, int height) {
  const auto size = [](int scale) {
    return std::to_string(640 * scale) + " x " + std::to_string(480 * scale);
  };
  return "--scale " + std::to_string(asked) + " makes a " + size(asked) +
         " window, larger than the display's usable " + std::to_string(width) + " x " +
         std::to_string(height) + ": scale " + std::to_string(used.scale) + " (" +
         size(used.scale) + ") instead";
}

}  // namespace host
