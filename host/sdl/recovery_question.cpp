#include "host/sdl/recovery_question.hpp"

#include <cstdio>

#include "host/process/termination_signals.hpp"
#include "host/sdl/display_answer.hpp"
#include "host/sdl/message_box.hpp"
#include "lib/files/shown_name.hpp"

namespace host {
using malvix::files::shownName;

namespace {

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

// The box: Recover, Discard and Later for edits that fit; Discard and
// Later (Return and Escape) for those that do not.
Box questionBox(const RecoveryOffer& offer) {
  Box box{BoxKind::kWarning, "Malvix: recover unsaved edits", questionText(offer), {}};
  if (offer.fit.fits) {
    box.buttons = {{"Recover", true, false}, {"Discard", false, false}, {"Later", false, true}};
  } else {
    box.buttons = {{"Discard", false, false}, {"Later", true, true}};
  }
  return box;
}

RecoveryAnswer answerOf(const RecoveryOffer& offer, std::size_t button) {
  const std::size_t first = offer.fit.fits ? 0 : 1;  // Recover's place, had it one
  if (button + first == 0) return RecoveryAnswer::kRecover;
  return button + first == 1 ? RecoveryAnswer::kDiscard : RecoveryAnswer::kLater;
}

}  // namespace

RecoveryAnswer askRecovery(const RecoveryOffer& offer) {
  const Box box = questionBox(offer);
  // The box connects to the display on its own and waits for the answer as
  // long as the user takes: whether the display answers at all is asked
  // first, and that connection is held while the box connects.
  const DisplayHold hold = endUnlessDisplayAnswers("malvix");
  BoxAnswer answer;
  {
    const SignalsCloseBoxes closing;
    answer = showBox(box, nullptr);
  }
  // Before the window, a signal ends the start as it does with no box up.
  restoreTerminationSignals();
  if (const int sig = takePendingSignal(); sig != 0) endBySignal(sig);
  if (answer.end != BoxEnd::kAnswered) {
    std::fprintf(stderr, "malvix: cannot ask whether to recover the edits of %s (%s); kept in %s\n",
                 shownName(offer.input).c_str(), answer.error.c_str(),
                 shownName(offer.journal).c_str());
    return RecoveryAnswer::kLater;
  }
  return answerOf(offer, answer.button);
}

}  // namespace host
