// Which X display the environment has SDL connect to, for asking whether it
// answers before SDL's video starts (host/sdl/display_answer.*).
#pragma once

#include <optional>
#include <string>

namespace host {

// The X display named by DISPLAY (`display`), when SDL would try it: the
// variable set and not empty, and SDL_VIDEODRIVER (`videoDriver`) unset or
// a comma-separated list naming x11 in any case, as SDL reads it. None
// otherwise.
std::optional<std::string> x11DisplayNamed(const char* videoDriver, const char* display);

}  // namespace host
