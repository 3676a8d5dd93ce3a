/*
 * Turns SDL's events into the session's plain input events. inputEvent switches on the event type
 * and hands keys, buttons and the wheel to helpers. keyPress makes a key a character (printable
 * ASCII, keypad plus or minus) or a named key through namedKey. Pointer positions go through the
 * window's mapping, so they are screen coordinates, and a dropped file's path is copied before
 * SDL's copy is freed.
 */
#include "host/sdl/input_translation.hpp"

namespace host {
namespace {

// A key by what it is, for a key with no character of its own.
KeyName namedKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_ESCAPE:
      return KeyName::kEscape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return KeyName::kReturn;
    case SDLK_BACKSPACE:
      return KeyName::kBackspace;
    case SDLK_TAB:
      return KeyName::kTab;
    case SDLK_UP:
      return KeyName::kUp;
    case SDLK_DOWN:
      return KeyName::kDown;
    case SDLK_LEFT:
      return KeyName::kLeft;
    case SDLK_RIGHT:
      return KeyName::kRight;
    case SDLK_HOME:
      return KeyName::kHome;
    case SDLK_END:
      return KeyName::kEnd;
    case SDLK_PAGEUP:
      return KeyName::kPageUp;
    case SDLK_PAGEDOWN:
      return KeyName::kPageDown;
    case SDLK_INSERT:
      return KeyName::kInsert;
    case SDLK_DELETE:
      return KeyName::kDelete;
    case SDLK_PAUSE:
      return KeyName::kPause;
    default:
      break;
  }
  // F1 to F12 are taken as one contiguous run of keycodes; keyPress numbers them by the same
  // range.
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return KeyName::kFunction;
  return KeyName::kOther;
}

KeyPress keyPress(const SDL_KeyboardEvent& e) {
  const SDL_Keysym& k = e.keysym;
  KeyPress key;
  // Either side's Ctrl, Shift or Alt counts, since KMOD_CTRL, KMOD_SHIFT and KMOD_ALT each cover
  // left and right.
  key.mods = {(k.mod & KMOD_CTRL) != 0, (k.mod & KMOD_SHIFT) != 0, (k.mod & KMOD_ALT) != 0};
  key.physical = static_cast<int>(k.scancode);
  key.repeat = e.repeat != 0;
  // For a printable ASCII key SDL's keycode is the character itself: Shift+a still gives 'a'
  // (0x61) here, and the typed 'A' comes in the SDL_TEXTINPUT event that follows.
  if (k.sym >= 0x20 && k.sym < 0x7F) {
    key.name = KeyName::kCharacter;
    key.character = static_cast<char>(k.sym);
  } else if (k.sym == SDLK_KP_PLUS || k.sym == SDLK_KP_MINUS) {
    key.name = KeyName::kCharacter;
    key.character = k.sym == SDLK_KP_PLUS ? '+' : '-';
  } else {
    key.name = namedKey(k.sym);
    // F5 gives 5 - 1 + 1 = 5.
    if (key.name == KeyName::kFunction) key.function = static_cast<int>(k.sym - SDLK_F1) + 1;
  }
  // SDL sends a printable key's text after it.
  key.textFollows = key.name == KeyName::kCharacter;
  return key;
}

// The mouse driver's bit for an SDL button: 0 left, 1 right, 2 middle.
uint16_t buttonBit(Uint8 sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

ButtonChanged buttonChanged(const SDL_MouseButtonEvent& b, const Window& window) {
  const pc::PointerEvent at = window.pointer(b.x, b.y, 0);
  // onPicture tells whether the press fell on the presented picture or beside it.
  return ButtonChanged{buttonBit(b.button), b.type == SDL_MOUSEBUTTONDOWN,
                       window.onPicture(b.x, b.y), at.x, at.y};
}

// Each notch, forward towards the user or to the right.
WheelTurned wheelTurned(const SDL_MouseWheelEvent& w) {
  // SDL counts y away from the user as positive, so y = -1 (towards the user) gives +1, as does x
  // = 1 (to the right); a flipped wheel reverses both.
  int notches = w.x - w.y;
  if (w.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  return WheelTurned{notches, (SDL_GetModState() & KMOD_CTRL) != 0};
}

}  // namespace

std::optional<InputEvent> inputEvent(const SDL_Event& e, const Window& window) {
  switch (e.type) {
    case SDL_QUIT:
      return CloseAsked{};
    case SDL_KEYDOWN:
      return keyPress(e.key);
    case SDL_KEYUP:
      // A release carries only the scancode, which matches the press's `physical`.
      return KeyReleased{static_cast<int>(e.key.keysym.scancode)};
    case SDL_TEXTINPUT:
      return TextTyped{e.text.text};
    case SDL_MOUSEMOTION: {
      const pc::PointerEvent at = window.pointer(e.motion.x, e.motion.y, 0);
      return PointerMoved{at.x, at.y};
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return buttonChanged(e.button, window);
    case SDL_MOUSEWHEEL:
      return wheelTurned(e.wheel);
    case SDL_DROPFILE: {
      // The path is SDL's to hand over and ours to free, once.
      FileDropped dropped{e.drop.file != nullptr ? e.drop.file : ""};
      SDL_free(e.drop.file);
      if (dropped.path.empty()) return std::nullopt;
      return dropped;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace host
