// The recovery journal at the start: offers the edits a run that did not
// end left of the same input (same absolute path, same bytes), and chooses
// the journal this run writes (settings.journal).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/edit/journal_policy.hpp"
#include "host/settings/settings.hpp"

namespace host {

// Asks the user about the journal at `journal` (input, journal, time).
using AskRecovery = std::function<RecoveryAnswer(
    const std::string& input, const std::string& journal, const std::string& when)>;

// Sets settings.journal for the recording settings.input; none for a
// stream (`file` "-", a FIFO) or without a journal folder. A journal of an
// earlier version of the input is only mentioned on standard error.
void startJournal(Settings& settings, const std::optional<std::string>& file,
                  const AskRecovery& ask);

// A journal's time as the user reads it: "2026-12-13 20:45:07" (local).
std::string journalTime(int64_t secondsSinceEpoch);

}  // namespace host
