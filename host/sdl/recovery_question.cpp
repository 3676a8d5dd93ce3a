#include "host/sdl/recovery_question.hpp"

#include <cstdio>

#include "host/process/termination_signals.hpp"
#include "host/sdl/display_answer.hpp"
#include "host/sdl/message_box.hpp"
#include "host/session/recovery_box.hpp"
#include "lib/files/shown_name.hpp"

namespace host {
using malvix::files::shownName;

RecoveryAnswer askRecovery(const RecoveryOffer& offer) {
  const Box box = recoveryBox(offer);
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
  return recoveryAnswer(offer, answer.button);
}

}  // namespace host
