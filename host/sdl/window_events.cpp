#include "host/sdl/window_events.hpp"

#include <cstdlib>
#include <utility>
#include <vector>

#include "host/controls/follow_click.hpp"
#include "host/controls/key_clicks.hpp"
#include "host/sdl/message_box.hpp"
#include "platform/api/voice_format.hpp"

namespace host {
namespace {

constexpr const char* kKeysHelp =
    "The keys click the editor's own buttons, as the mouse would:\n"
    "\n"
    "Space\tPlay (Stop while playing)\n"
    "Left, Right\tthe scroll arrows\n"
    "Shift+Left, Shift+Right, Page Up, Page Down\ta whole window back or on\n"
    "Home, End\tthe track's first and last column\n"
    "+ and -\tZoom In and Zoom Out\n"
    "Esc\tStop while playing\n"
    "F\tthe view follows the sound, or stays\n"
    "F1 or ?\tthese keys\n"
    "The wheel\tthe scroll arrows; with Ctrl, Zoom In and Out\n"
    "\n"
    "Ctrl+S saves a copy, Ctrl+Z undoes, Ctrl+Y redoes;\n"
    "Alt+Enter switches to full screen.";

// The control a key stands for, whatever the state; Shift and the other
// modifiers are the rule's to weigh.
ControlKey controlKeyOf(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_SPACE:
      return ControlKey::Space;
    case SDLK_LEFT:
      return ControlKey::Left;
    case SDLK_RIGHT:
      return ControlKey::Right;
    case SDLK_PAGEUP:
      return ControlKey::PageUp;
    case SDLK_PAGEDOWN:
      return ControlKey::PageDown;
    case SDLK_HOME:
      return ControlKey::Home;
    case SDLK_END:
      return ControlKey::End;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
      return ControlKey::ZoomIn;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return ControlKey::ZoomOut;
    case SDLK_ESCAPE:
      return ControlKey::Escape;
    case SDLK_f:
      return ControlKey::Follow;
    case SDLK_F1:
    case SDLK_QUESTION:
      return ControlKey::Help;
    case SDLK_SLASH:
      return (k.mod & KMOD_SHIFT) != 0 ? ControlKey::Help : ControlKey::Other;
    default:
      return ControlKey::Other;
  }
}

// Whether a key's text follows it as an event of its own.
bool hasText(const SDL_Keysym& k) {
  return (k.sym >= 0x20 && k.sym < 0x7F) || k.sym == SDLK_KP_PLUS || k.sym == SDLK_KP_MINUS;
}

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
      keyDown(e.key);
      break;
    case SDL_KEYUP:
      clicker_.release(e.key.keysym.scancode);
      break;
    case SDL_TEXTINPUT:
      text(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      clicker_.pointer(window_.pointer(e.motion.x, e.motion.y, buttons_));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      button(e.button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEWHEEL:
      wheel(e.wheel);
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

void EventDispatcher::keyDown(const SDL_KeyboardEvent& e) {
  const SDL_Keysym& k = e.keysym;
  if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
    window_.toggleFullscreen();
  } else if (k.sym == SDLK_PAUSE && (k.mod & KMOD_CTRL)) {
    port_.requestBreak();  // Ctrl+Break
  } else if (!work_.key(k, window_.sdlWindow()) && !controlKey(e)) {
    const std::vector<uint8_t> codes = keyCodes(k);
    if (codes.empty() || !work_.lastKeyMayGo(window_.sdlWindow())) return;
    for (uint8_t code : codes) port_.pushKey(code);
  }
}

// One click a key press: a key held holds the control's button, which the
// program repeats as it repeats a held button; the key's own repeats are
// taken and dropped.
bool EventDispatcher::controlKey(const SDL_KeyboardEvent& e) {
  const SDL_Keysym& k = e.keysym;
  KeyFacts facts;
  facts.key = controlKeyOf(k);
  facts.shift = (k.mod & KMOD_SHIFT) != 0;
  facts.ctrlOrAlt = (k.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
  facts.editing = work_.editing();
  facts.playing = !port_.timerSlow();
  const KeyAction action = keyAction(facts, places_);
  if (action.kind == KeyAction::Kind::ProgramsKey) return false;
  textOwed_ = hasText(k);
  if (e.repeat != 0) return true;
  switch (action.kind) {
    case KeyAction::Kind::Click:
      clicker_.hold(action.click, k.scancode);
      break;
    case KeyAction::Kind::ToggleFollow:
      follow_ = !follow_;
      followClicked_ = false;
      break;
    case KeyAction::Kind::ShowHelp:
      showSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Malvix: keys", kKeysHelp,
                           window_.sdlWindow());
      break;
    case KeyAction::Kind::ProgramsKey:
      break;
  }
  return true;
}

// A key's text comes as an event of its own after its key: the work keeper
// is asked when the text is what reaches the program; a key taken for a
// control takes its text too.
void EventDispatcher::text(const char* text) {
  if (std::exchange(textOwed_, false)) return;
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
  clicker_.pointer(window_.pointer(b.x, b.y, buttons_));
}

// Each notch one click, forward towards the user or to the right; a burst
// waits in the backlog, held to a few clicks.
void EventDispatcher::wheel(const SDL_MouseWheelEvent& w) {
  int notches = w.x - w.y;
  if (w.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  const bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
  if (const auto click = wheelClick(notches, ctrl, work_.editing(), places_)) {
    wheel_.add(*click, std::abs(notches));
  }
}

void EventDispatcher::clickWheel() {
  ControlClick click;
  const bool busy = clicker_.busy() || port_.pointerEventsWaiting() > 0;
  if (const int count = wheel_.take(busy, click); count > 0) clicker_.clicks(click, count);
}

void EventDispatcher::followSound(std::optional<int64_t> heard) {
  const pc::StatePort::View view = port_.editorView();
  if (view.first != followView_.first || view.width != followView_.width) followClicked_ = false;
  FollowFacts facts;
  facts.on = follow_;
  facts.editing = work_.editing();
  facts.free = !clicker_.busy() && port_.pointerEventsWaiting() == 0;
  facts.heard = heard;
  facts.first = view.first;
  facts.width = view.width;
  facts.samples = int64_t{work_.recordingLength()} * pc::kVoiceSamplesPerByte;
  facts.clickedInThisView = followClicked_;
  if (const auto click = followClick(facts, places_)) {
    clicker_.clicks(*click, 1);
    followClicked_ = true;
    followView_ = view;
  }
}

}  // namespace host
