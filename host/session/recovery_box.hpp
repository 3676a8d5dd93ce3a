// The question asked before the title screen when a run that did not end
// left unsaved edits of the same input, as a plain box: what it says, its
// buttons, and what the button chosen answers. The window shows it
// (host/sdl/recovery_question.hpp).
#pragma once

#include <cstddef>

#include "host/edit/journal_policy.hpp"
#include "host/session/box.hpp"

namespace host {

// Edits that fit this run's memory: Recover (Return), Discard and Later
// (Escape). Edits that do not are offered with the memory they need, to
// discard or keep for later (Return and Escape: Later).
Box recoveryBox(const RecoveryOffer& offer);
// The answer of `button` of recoveryBox(offer).
RecoveryAnswer recoveryAnswer(const RecoveryOffer& offer, std::size_t button);

}  // namespace host
