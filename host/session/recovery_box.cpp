/*
 * Builds the recovery question as a Box and maps its chosen button back to an answer. Both hang on
 * offer.fit.fits, which decides the text, whether Recover is offered, and so what each button
 * index means.
 */
#include "host/session/recovery_box.hpp"

#include <string>

#include "lib/files/shown_name.hpp"

namespace host {
namespace {

using malvix::files::shownName;

std::string questionText(const RecoveryOffer& offer) {
  std::string text = "Malvix ended without saving the edits of\n" + shownName(offer.input) +
                     "\n(kept at " + offer.when + " in " + shownName(offer.journal) + ").\n\n";
  if (offer.fit.fits) return text + "Recover them, discard them, or decide at the next start?";
  text += "They are " + std::to_string(offer.bytes) + " bytes, more than " +
          std::to_string(offer.memoryKb) + " KB of memory holds: ";
  // A neededKb of 0 proposes no -m value, and the text says no memory holds the edits.
  text += offer.fit.neededKb > 0
              ? "start Malvix with -m " + std::to_string(offer.fit.neededKb) + " to recover them."
              : "no memory Malvix can have holds them.";
  return text + "\n\nDiscard them, or keep them for later?";
}

}  // namespace

Box recoveryBox(const RecoveryOffer& offer) {
  Box box{BoxKind::kWarning, "Malvix: recover unsaved edits", questionText(offer), {}};
  if (offer.fit.fits) {
    box.buttons = {{"Recover", true, false}, {"Discard", false, false}, {"Later", false, true}};
  } else {
    box.buttons = {{"Discard", false, false}, {"Later", true, true}};
  }
  return box;
}

RecoveryAnswer recoveryAnswer(const RecoveryOffer& offer, std::size_t button) {
  // Without Recover the index is shifted by one, so both layouts read as Recover 0, Discard 1,
  // Later 2. With edits too big, button 0 (Discard) gives 1 and button 1 (Later) gives 2; any
  // higher sum is Later.
  const std::size_t first = offer.fit.fits ? 0 : 1;  // Recover's place, had it one
  if (button + first == 0) return RecoveryAnswer::kRecover;
  return button + first == 1 ? RecoveryAnswer::kDiscard : RecoveryAnswer::kLater;
}

}  // namespace host
