// The recovery journal at the start: offers the edits a run that did not
// end left of the same input (same absolute path, same file), unless a
// live Malvix still owns them, and only when they fit the machine they go
// back into; and chooses (and owns) the journal this run writes
// (StartFacts::journal).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/edit/journal_policy.hpp"
#include "host/settings/settings.hpp"
#include "host/settings/start_facts.hpp"

namespace host {

// Asks the user about the journal offered. Recover is not an answer for
// one that does not fit.
using AskRecovery = std::function<RecoveryAnswer(const RecoveryOffer& offer)>;

// Sets facts.journal for the recording settings.input; none for a
// stream (`file` "-", a FIFO), without a journal folder, or when that
// folder is refused (said in facts.journal.notice). `room` is the
// machine's room for the recording. A journal of an earlier version of
// the input is only mentioned on standard error; another live Malvix on
// the same file is said there and in the notice.
void startJournal(const Settings& settings, StartFacts& facts,
                  const std::optional<std::string>& file, const MachineRoom& room,
                  const AskRecovery& ask);

// A journal's time as the user reads it: "2026-12-13 20:45:07" (local).
std::string journalTime(int64_t secondsSinceEpoch);

}  // namespace host
