// SDL's input events as the session's plain ones (host/session/
// input_events.hpp): the one place that reads what SDL says of the keys,
// the mouse, the wheel and closing.
#pragma once

#include <SDL.h>

#include <optional>

#include "host/sdl/window.hpp"
#include "host/session/input_events.hpp"

namespace host {

// The input event `e` stands for, window coordinates mapped to the screen
// as `window` last presented it; none for an event that is no input (the
// window's own, the loop's).
std::optional<InputEvent> inputEvent(const SDL_Event& e, const Window& window);

}  // namespace host
