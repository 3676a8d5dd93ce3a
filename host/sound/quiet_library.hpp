// The one way a library's own messages are kept off standard error (unless
// MALVIX_DEBUG=1): the library SDL loads is loaded first by the same name
// and kept loaded, and the function that sets its message handler is
// handed a handler that says nothing, so that SDL's load finds it set.
// ALSA's (sound/quiet_alsa.*) and libwayland-client's (sdl/quiet_wayland.*).
#pragma once

namespace host {

// The function `symbol` of the shared library `library`, loaded and kept
// loaded; null when MALVIX_DEBUG=1 lets the libraries speak, or the
// library or the function is not there.
void* handlerSetter(const char* library, const char* symbol);

// Hands `silent` to the handler setter `symbol` of `library`, of type
// `Setter`, unless the libraries may speak or it is not there.
template <typename Setter, typename Handler>
void quietLibrary(const char* library, const char* symbol, Handler silent) {
  if (void* setter = handlerSetter(library, symbol)) {
    reinterpret_cast<Setter>(setter)(silent);
  }
}

}  // namespace host
