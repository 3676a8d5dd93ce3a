#include "host/sdl/quiet_wayland.hpp"

#include <cstdarg>

#include "host/sound/quiet_library.hpp"

namespace host {
namespace {

// libwayland's wl_log_func_t.
using WaylandLog = void (*)(const char* fmt, va_list args);
using SetWaylandLog = void (*)(WaylandLog);

void sayNothing(const char* /*fmt*/, va_list /*args*/) {}

}  // namespace

void quietWayland() {
  // The library SDL's Wayland driver loads, by the name it loads it by.
  static const bool done = [] {
    quietLibrary<SetWaylandLog>("libwayland-client.so.0", "wl_log_set_handler_client", sayNothing);
    return true;
  }();
  (void)done;
}

}  // namespace host
