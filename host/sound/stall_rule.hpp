// Whether a playing sound card has stalled: a pure rule, without SDL. A
// card stalls when it has not asked for samples for kStallLimit while the
// checker looked on. A process stopped (SIGSTOP, Ctrl+Z) stops the card's
// thread and the checker alike, and on SIGCONT the checker may run before
// the card's thread has had its turn: the card's last call then seems
// long ago through no fault of its own. So the checker's own looks are
// timed too: a look that comes more than kStallLimit after the last one
// means the checker itself was held, and the card's quiet is counted
// afresh from that look (so is the first look's).
#pragma once

#include <chrono>

namespace host::card {

using StallTime = std::chrono::steady_clock::time_point;

// A card that has not asked for samples for this long, while looked at,
// has stalled.
inline constexpr std::chrono::milliseconds kStallLimit{250};
// How often a checker looks at a playing card at least, well within
// kStallLimit, so that its own looks never seem held.
inline constexpr std::chrono::milliseconds kCheckPeriod{100};

// What the rule keeps between two looks.
struct StallWatch {
  StallTime lastLook{};   // the checker's last look (the epoch: none yet)
  StallTime quietFrom{};  // the card's quiet counts from here at the earliest
};

struct StallLook {
  bool stalled = false;
  StallWatch watch;  // kept for the next look
};

// The look at `now` at a card that last asked for samples at `lastCall`.
StallLook lookForStall(const StallWatch& watch, StallTime lastCall, StallTime now);

}  // namespace host::card
