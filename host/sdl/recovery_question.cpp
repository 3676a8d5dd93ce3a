#include "host/sdl/recovery_question.hpp"

#include <SDL.h>

#include <cstdio>

#include "host/process/termination_signals.hpp"
#include "host/sdl/box_text.hpp"
#include "host/sdl/display_answer.hpp"
#include "host/sdl/message_box.hpp"
#include "lib/files/shown_name.hpp"

namespace host {
using malvix::files::shownName;

namespace {

// The buttons, as SDL numbers them.
enum Button { kRecoverButton = 0, kDiscardButton = 1, kLaterButton = 2 };

}  // namespace

RecoveryAnswer askRecovery(const std::string& input, const std::string& journal,
                           const std::string& when) {
  // Long paths broken, so that the box fits the screen.
  const std::string message =
      boxText("Malvix ended without saving the edits of\n" + shownName(input) + "\n(kept at " +
              when + " in " + shownName(journal) +
              ").\n\nRecover them, discard them, or decide at the next start?");
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kRecoverButton, "Recover"},
      {0, kDiscardButton, "Discard"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kLaterButton, "Later"},
  };
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING,
                               nullptr,
                               "Malvix: recover unsaved edits",
                               message.c_str(),
                               SDL_arraysize(buttons),
                               buttons,
                               nullptr};
  int button = kLaterButton;
  // The box connects to the display on its own and waits for the answer as
  // long as the user takes: whether the display answers at all is asked
  // first, and that connection is held while the box connects.
  const DisplayHold hold = endUnlessDisplayAnswers("malvix");
  BoxEnd end = BoxEnd::kFailed;
  {
    const SignalsCloseBoxes closing;
    end = showMessageBox(box, button);
  }
  // Before the window, a signal ends the start as it does with no box up.
  restoreTerminationSignals();
  if (const int sig = takePendingSignal(); sig != 0) endBySignal(sig);
  if (end != BoxEnd::kAnswered) {
    std::fprintf(stderr, "malvix: cannot ask whether to recover the edits of %s (%s); kept in %s\n",
                 shownName(input).c_str(), SDL_GetError(), shownName(journal).c_str());
    return RecoveryAnswer::kLater;
  }
  switch (button) {
    case kRecoverButton:
      return RecoveryAnswer::kRecover;
    case kDiscardButton:
      return RecoveryAnswer::kDiscard;
    default:
      return RecoveryAnswer::kLater;
  }
}

}  // namespace host
