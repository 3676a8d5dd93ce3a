// The session's input: keys, text, the mouse, the wheel, closing and
// signals, each carried out once, to the window's own commands, the work,
// the editor's controls or the machine.
#include <cstdlib>
#include <utility>

#include "host/controls/follow_click.hpp"
#include "host/controls/key_clicks.hpp"
#include "host/process/signal_name.hpp"
#include "host/session/key_codes.hpp"
#include "host/session/session.hpp"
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
ControlKey controlKeyOf(const KeyPress& k) {
  switch (k.name) {
    case KeyName::kLeft:
      return ControlKey::Left;
    case KeyName::kRight:
      return ControlKey::Right;
    case KeyName::kPageUp:
      return ControlKey::PageUp;
    case KeyName::kPageDown:
      return ControlKey::PageDown;
    case KeyName::kHome:
      return ControlKey::Home;
    case KeyName::kEnd:
      return ControlKey::End;
    case KeyName::kEscape:
      return ControlKey::Escape;
    case KeyName::kFunction:
      return k.function == 1 ? ControlKey::Help : ControlKey::Other;
    case KeyName::kCharacter:
      break;
    default:
      return ControlKey::Other;
  }
  switch (k.character) {
    case ' ':
      return ControlKey::Space;
    case '+':
    case '=':
      return ControlKey::ZoomIn;
    case '-':
      return ControlKey::ZoomOut;
    case 'f':
      return ControlKey::Follow;
    case '?':
      return ControlKey::Help;
    case '/':
      return k.mods.shift ? ControlKey::Help : ControlKey::Other;
    default:
      return ControlKey::Other;
  }
}

// The key as the work policy sees it.
WorkKey workKey(const KeyPress& k) {
  const bool letter = k.name == KeyName::kCharacter && k.character >= 'a' && k.character <= 'z';
  return WorkKey{letter ? k.character : '\0', k.mods.ctrl, k.mods.shift, k.mods.alt};
}

}  // namespace

void Session::key(const KeyPress& k) {
  if (k.name == KeyName::kReturn && k.mods.alt) {
    ui_.toggleFullScreen();
    return;
  }
  if (k.name == KeyName::kPause && k.mods.ctrl) {
    port_.requestBreak();  // Ctrl+Break
    return;
  }
  switch (workCommand(workKey(k), started_, closing())) {
    case WorkCommand::kProgramsKey:
      break;
    case WorkCommand::kSave:
      save();
      return;
    case WorkCommand::kUndo:
      undo();
      return;
    case WorkCommand::kRedo:
      redo();
      return;
    case WorkCommand::kNothing:
      return;
    case WorkCommand::kDiscard:
      discard();
      programsKey(k);  // the program's last key
      return;
  }
  if (!controlKey(k)) programsKey(k);
}

// One click a key press: a key held holds the control's button, which the
// program repeats as it repeats a held button; the key's own repeats are
// taken and dropped.
bool Session::controlKey(const KeyPress& k) {
  KeyFacts facts;
  facts.key = controlKeyOf(k);
  facts.shift = k.mods.shift;
  facts.ctrlOrAlt = k.mods.ctrl || k.mods.alt;
  facts.editing = editing();
  facts.playing = !port_.timerSlow();
  const KeyAction action = keyAction(facts, places_);
  if (action.kind == KeyAction::Kind::ProgramsKey) return false;
  textOwed_ = k.textFollows;
  if (k.repeat) return true;
  switch (action.kind) {
    case KeyAction::Kind::Click:
      clicker_.hold(action.click, k.physical);
      break;
    case KeyAction::Kind::ToggleFollow:
      follow_ = !follow_;
      followClicked_ = false;
      break;
    case KeyAction::Kind::ShowHelp:
      ui_.show(Box{BoxKind::kInformation, "Malvix: keys", kKeysHelp, {}});
      break;
    case KeyAction::Kind::ProgramsKey:
      break;
  }
  return true;
}

void Session::programsKey(const KeyPress& k) {
  const std::vector<uint8_t> codes = keyCodes(k);
  if (codes.empty() || !lastKeyMayGo()) return;
  for (uint8_t code : codes) port_.pushKey(code);
}

// A key's text comes as an event of its own after its key: the question
// at the closing screen is asked when the text is what reaches the
// program; a key taken for a control takes its text too.
void Session::text(const std::string& text) {
  if (std::exchange(textOwed_, false)) return;
  for (const char c : text) {
    const auto ch = static_cast<unsigned char>(c);
    if (ch < 0x20 || ch >= 0x7F) continue;
    if (!lastKeyMayGo()) return;
    port_.pushKey(ch);
  }
}

// Each press and release is its own event, so that a quick click reaches
// the program whole. A press on the black bars around the picture is no
// press at all (the pointer still goes to the picture's nearest edge): at
// the edge of the screen lie controls such as the title box, which quits.
void Session::button(const ButtonChanged& b) {
  if (b.pressed) {
    if (b.onPicture) buttons_ = static_cast<uint16_t>(buttons_ | b.button);
  } else {
    buttons_ = static_cast<uint16_t>(buttons_ & ~b.button);
  }
  clicker_.pointer({b.x, b.y, buttons_});
}

// Each notch one click; a burst waits in the backlog, held to a few clicks.
void Session::wheel(const WheelTurned& w) {
  if (const auto click = wheelClick(w.notches, w.ctrl, editing(), places_)) {
    wheel_.add(*click, std::abs(w.notches));
  }
}

void Session::closeAsked() {
  if (mayClose()) port_.requestTermination(0);
}

// Unsaved edits are saved, then the machine ends the program with
// 128 + the signal's number.
void Session::signalled(int sig) {
  saveRecoveryCopy(signalName(sig));
  port_.requestTermination(128 + sig);
}

void Session::clickWheel() {
  ControlClick click;
  const bool busy = clicker_.busy() || port_.pointerEventsWaiting() > 0;
  if (const int count = wheel_.take(busy, click); count > 0) clicker_.clicks(click, count);
}

void Session::followSound(std::optional<int64_t> heard) {
  const pc::StatePort::View view = port_.editorView();
  if (view.first != followView_.first || view.width != followView_.width) followClicked_ = false;
  FollowFacts facts;
  facts.on = follow_;
  facts.editing = editing();
  facts.free = !clicker_.busy() && port_.pointerEventsWaiting() == 0;
  facts.heard = heard;
  facts.first = view.first;
  facts.width = view.width;
  facts.samples = int64_t{recordingLength()} * pc::kVoiceSamplesPerByte;
  facts.clickedInThisView = followClicked_;
  if (const auto click = followClick(facts, places_)) {
    clicker_.clicks(*click, 1);
    followClicked_ = true;
    followView_ = view;
  }
}

}  // namespace host
