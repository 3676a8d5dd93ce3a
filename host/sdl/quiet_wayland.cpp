#include "host/sdl/quiet_wayland.hpp"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdlib>

#include "host/sound/library_messages.hpp"

namespace host {
namespace {

// libwayland's wl_log_func_t.
using WaylandLog = void (*)(const char* fmt, va_list args);
using SetWaylandLog = void (*)(WaylandLog);

void sayNothing(const char* /*fmt*/, va_list /*args*/) {}

}  // namespace

void quietWayland() {
  static const bool done = [] {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while Malvix runs
    if (librariesMaySpeak(std::getenv(kDebugVariable))) return true;
    // The library SDL's Wayland driver loads by this name; kept loaded, so
    // that SDL's load finds it with the handler set.
    void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (wayland == nullptr) return true;
    auto* set = reinterpret_cast<SetWaylandLog>(dlsym(wayland, "wl_log_set_handler_client"));
    if (set != nullptr) set(sayNothing);
    return true;
  }();
  (void)done;
}

}  // namespace host
