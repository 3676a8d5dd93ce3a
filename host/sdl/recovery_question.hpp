// The question asked before the title screen when a run that did not end
// left unsaved edits of the same input: SDL's native message box (which
// needs no window, nor SDL_Init).
#pragma once

#include <string>

#include "host/edit/journal_policy.hpp"

namespace host {

// Asks whether to recover the edits of `input` kept in the journal at
// `journal`, written at `when`. Return recovers, Escape decides later;
// Later too when no box can be shown.
RecoveryAnswer askRecovery(const std::string& input, const std::string& journal,
                           const std::string& when);

}  // namespace host
