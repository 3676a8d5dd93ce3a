// The session's input: keys, text, the mouse, the wheel, closing and
// signals, each carried out once, to the window's own commands, the work,
// the editor's controls or the machine.
#include <cstdlib>
#include <utility>

#include "host/controls/follow_click.hpp"
#include "host/controls/key_clicks.hpp"
#include "host/process/signal_name.hpp"
#include "host/session/key_codes.hpp"
#include "host/session/keymap.hpp"
#include "host/session/session.hpp"
#include "platform/api/voice_format.hpp"

namespace host {
namespace {

// Which screen the program shows, as the keymap weighs it.
Screen screenOf(bool started, bool closing) {
  if (!started) return Screen::kTitle;
  return closing ? Screen::kClosing : Screen::kEditor;
}

}  // namespace

void Session::key(const KeyPress& k) {
  const KeyCommand command = keyCommand(k, screenOf(started_, closing()), !port_.timerSlow());
  switch (command.kind) {
    case KeyCommand::Kind::kFullScreen:
      ui_.toggleFullScreen();
      break;
    case KeyCommand::Kind::kBreak:
      port_.requestBreak();  // Ctrl+Break
      break;
    case KeyCommand::Kind::kSave:
      save();
      break;
    case KeyCommand::Kind::kSaveAs:
      askSaveAs();
      break;
    case KeyCommand::Kind::kOpen:
      askOpen();
      break;
    case KeyCommand::Kind::kUndo:
      undo();
      break;
    case KeyCommand::Kind::kRedo:
      redo();
      break;
    case KeyCommand::Kind::kNothing:
      break;
    case KeyCommand::Kind::kDiscard:
      discard();
      programsKey(k);  // the program's last key
      break;
    case KeyCommand::Kind::kClick:
    case KeyCommand::Kind::kToggleFollow:
    case KeyCommand::Kind::kShowHelp:
      controlKey(k, command);
      break;
    case KeyCommand::Kind::kProgramsKey:
      programsKey(k);
      break;
  }
}

// One click a key press: a key held holds the control's button, which the
// program repeats as it repeats a held button; the key's own repeats are
// taken and dropped.
void Session::controlKey(const KeyPress& k, const KeyCommand& command) {
  textOwed_ = k.textFollows;
  if (k.repeat) return;
  switch (command.kind) {
    case KeyCommand::Kind::kClick:
      clicker_.hold(controlClick(command.control, places_), k.physical);
      break;
    case KeyCommand::Kind::kToggleFollow:
      follow_ = !follow_;
      followClicked_ = false;
      tellInTitle(followNotice(follow_));
      break;
    case KeyCommand::Kind::kShowHelp:
      ui_.show(Box{BoxKind::kInformation, "Malvix: keys", keysHelpText(guide_), {}});
      break;
    default:
      break;
  }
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
