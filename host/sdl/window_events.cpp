#include "host/sdl/window_events.hpp"

#include <vector>

namespace host {
namespace {

// Key codes as the keyboard buffer holds them: ASCII, or 0 followed by the
// scan code for keys without one.
std::vector<uint8_t> keyCodes(const SDL_Keysym& k) {
  const bool ctrl = (k.mod & KMOD_CTRL) != 0;
  if (ctrl && k.sym >= SDLK_a && k.sym <= SDLK_z) {
    return {static_cast<uint8_t>(k.sym - SDLK_a + 1)};
  }
  switch (k.sym) {
    case SDLK_ESCAPE:
      return {27};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return {13};
    case SDLK_BACKSPACE:
      return {8};
    case SDLK_TAB:
      return {9};
    case SDLK_UP:
      return {0, 0x48};
    case SDLK_DOWN:
      return {0, 0x50};
    case SDLK_LEFT:
      return {0, 0x4B};
    case SDLK_RIGHT:
      return {0, 0x4D};
    case SDLK_HOME:
      return {0, 0x47};
    case SDLK_END:
      return {0, 0x4F};
    case SDLK_PAGEUP:
      return {0, 0x49};
    case SDLK_PAGEDOWN:
      return {0, 0x51};
    case SDLK_INSERT:
      return {0, 0x52};
    case SDLK_DELETE:
      return {0, 0x53};
    case SDLK_F11:
      return {0, 0x85};
    case SDLK_F12:
      return {0, 0x86};
    default:
      break;
  }
  if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) {
    return {0, static_cast<uint8_t>(0x3B + (k.sym - SDLK_F1))};
  }
  return {};  // printable keys arrive as text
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

}  // namespace

LoopEvents LoopEvents::registered() {
  const Uint32 first = SDL_RegisterEvents(4);
  return LoopEvents{first, first + 1, first + 2, first + 3};
}

void pushLoopEvent(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

void EventDispatcher::dispatch(const SDL_Event& e, TurnEvents& turn) {
  switch (e.type) {
    case SDL_QUIT:
      closeAsked();
      break;
    case SDL_KEYDOWN:
      keyDown(e.key.keysym);
      break;
    case SDL_TEXTINPUT:
      text(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      port_.pushPointer(window_.pointer(e.motion.x, e.motion.y, buttons_));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      button(e.button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        turn.exposed = true;
      }
      break;
    default:
      // The program's end, a signal and a card wanted only wake the loop,
      // whose turn looks for them.
      if (e.type == events_.pictureChanged) turn.pictureFinished = true;
      break;
  }
}

void EventDispatcher::closeAsked() {
  if (work_.mayClose(window_.sdlWindow())) port_.requestTermination(0);
}

void EventDispatcher::keyDown(const SDL_Keysym& k) {
  if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
    window_.toggleFullscreen();
  } else if (k.sym == SDLK_PAUSE && (k.mod & KMOD_CTRL)) {
    port_.requestBreak();  // Ctrl+Break
  } else if (!work_.key(k, window_.sdlWindow())) {
    const std::vector<uint8_t> codes = keyCodes(k);
    if (codes.empty() || !work_.lastKeyMayGo(window_.sdlWindow())) return;
    for (uint8_t code : codes) port_.pushKey(code);
  }
}

// A key's text comes as an event of its own after its key: the work keeper
// is asked when the text is what reaches the program.
void EventDispatcher::text(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    const auto ch = static_cast<unsigned char>(*c);
    if (ch < 0x20 || ch >= 0x7F) continue;
    if (!work_.lastKeyMayGo(window_.sdlWindow())) return;
    port_.pushKey(ch);
  }
}

// Each press and release is its own event, so that a quick click reaches
// the program whole. A press on the black bars around the picture is no
// press at all (the pointer still goes to the picture's nearest edge): at
// the edge of the screen lie controls such as the title box, which quits.
void EventDispatcher::button(const SDL_MouseButtonEvent& b, bool pressed) {
  if (pressed) {
    if (window_.onPicture(b.x, b.y))
      buttons_ = static_cast<uint16_t>(buttons_ | buttonBit(b.button));
  } else {
    buttons_ = static_cast<uint16_t>(buttons_ & ~buttonBit(b.button));
  }
  port_.pushPointer(window_.pointer(b.x, b.y, buttons_));
}

}  // namespace host
