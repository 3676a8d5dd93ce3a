// The question asked before the title screen when a run that did not end
// left unsaved edits of the same input: SDL's native message box (which
// needs no window, nor SDL_Init).
#pragma once

#include <string>

#include "host/edit/journal_policy.hpp"

namespace host {

// Asks whether to recover the edits the offer names. Return recovers,
// Escape decides later; Later too when no box can be shown. Edits that do
// not fit this run's memory are offered with the memory they need, to
// discard or keep for later (Return and Escape: Later).
RecoveryAnswer askRecovery(const RecoveryOffer& offer);

}  // namespace host
