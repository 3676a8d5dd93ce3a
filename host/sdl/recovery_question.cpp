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

std::string questionText(const RecoveryOffer& offer) {
  std::string text = "Malvix ended without saving the edits of\n" + shownName(offer.input) +
                     "\n(kept at " + offer.when + " in " + shownName(offer.journal) + ").\n\n";
  if (offer.fit.fits) return text + "Recover them, discard them, or decide at the next start?";
  text += "They are " + std::to_string(offer.bytes) + " bytes, more than " +
          std::to_string(offer.memoryKb) + " KB of memory holds: ";
  text += offer.fit.neededKb > 0
              ? "start Malvix with -m " + std::to_string(offer.fit.neededKb) + " to recover them."
              : "no memory Malvix can have holds them.";
  return text + "\n\nDiscard them, or keep them for later?";
}

}  // namespace

RecoveryAnswer askRecovery(const RecoveryOffer& offer) {
  // Long paths broken, so that the box fits the screen.
  const std::string message = boxText(questionText(offer));
  const SDL_MessageBoxButtonData fitting[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kRecoverButton, "Recover"},
      {0, kDiscardButton, "Discard"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kLaterButton, "Later"},
  };
  const SDL_MessageBoxButtonData tooLarge[] = {
      {0, kDiscardButton, "Discard"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
       kLaterButton, "Later"},
  };
  const SDL_MessageBoxData box{
      SDL_MESSAGEBOX_WARNING,
      nullptr,
      "Malvix: recover unsaved edits",
      message.c_str(),
      static_cast<int>(offer.fit.fits ? SDL_arraysize(fitting) : SDL_arraysize(tooLarge)),
      offer.fit.fits ? fitting : tooLarge,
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
                 shownName(offer.input).c_str(), SDL_GetError(), shownName(offer.journal).c_str());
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
