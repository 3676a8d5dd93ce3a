// libwayland-client's own messages kept off standard error (unless
// MALVIX_DEBUG=1): when SDL finds no X display it tries Wayland, and the
// library then writes "error: XDG_RUNTIME_DIR is invalid or not set in the
// environment." before the window's own line says there is no display. Its
// log handler is set to one that says nothing, in the library SDL loads.
#pragma once

namespace host {

// Sets libwayland-client's log handler to a silent one, once, before SDL's
// video starts. Does nothing where the library is not installed.
void quietWayland();

}  // namespace host
