/*
 * Gives DISPLAY's value only when it is not empty and SDL_VIDEODRIVER is unset, empty, or names
 * x11 among its comma-separated drivers.
 */
#include "host/settings/display_named.hpp"

#include <strings.h>

#include <string_view>

namespace host {
namespace {

// Whether the comma-separated list of SDL's video drivers names x11.
bool namesX11(std::string_view drivers) {
  while (!drivers.empty()) {
    const std::size_t comma = drivers.find(',');
    const std::string_view name = drivers.substr(0, comma);
    // Each name is compared whole and without regard to case, so "X11" matches, while "x11foo" or
    // an empty name between two commas does not.
    if (name.size() == 3 && strncasecmp(name.data(), "x11", 3) == 0) return true;
    if (comma == std::string_view::npos) break;
    drivers.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> x11DisplayNamed(const char* videoDriver, const char* display) {
  if (display == nullptr || *display == '\0') return std::nullopt;
  if (videoDriver != nullptr && *videoDriver != '\0' && !namesX11(videoDriver)) return std::nullopt;
  return std::string(display);
}

}  // namespace host
