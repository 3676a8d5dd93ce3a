// What the sound output's card is doing, and what moves it on: a pure
// policy, without SDL. `next` takes the state the card is in and what has
// happened, and gives the state it goes to and the actions the sound output
// carries out for that (host/sound/sound_output.cpp), in the order listed
// in Action. What cannot happen in a state, or changes nothing there,
// leaves the state as it is with no action.
#pragma once

#include <cstdint>

namespace host::card {

enum class State : uint8_t {
  // The first card opens; the sound output's constructor, or its checks,
  // wait for it, the machine's time standing still.
  kOpening,
  // The first card is slow to open: the time runs on a timer thread,
  // silently, until it has opened.
  kOpeningLate,
  // A card drives the machine's time.
  kPlaying,
  // No card: it was closed while the speaker was quiet, the time runs on a
  // timer thread, and a feed waits for the speaker's next edge.
  kResting,
  // The speaker moved while the card rested: a card opens for the feed
  // that has taken the sound from that edge on.
  kReopening,
  // The host has taken the time from a card still open: the card plays
  // silence, and is closed at the end.
  kCutOff,
  // No card for the rest of the sound output's life: none opened, the card
  // failed and was closed, stalled and was left open for good, or the host
  // took the time while none was open.
  kSilent,
};
inline constexpr int kStates = 7;
static_assert(static_cast<int>(State::kSilent) + 1 == kStates);

enum class Event : uint8_t {
  kOpened,        // the card being opened has opened
  kOpenFailed,    // the card being opened did not open
  kOpenSlow,      // the first card has not opened within the wait for it
  kRestDue,       // the speaker has been quiet long enough, the timer slow
  kSpeakerMoved,  // the speaker has moved since the card rested
  kCardFailed,    // the card has stopped (removed, or its driver failed)
  kCardStalled,   // the card has not asked for samples for too long
  kHandOver,      // the host hands the time to a timer thread: the end is near
  kEnd,           // the sound output ends
};
inline constexpr int kEvents = 9;
static_assert(static_cast<int>(Event::kEnd) + 1 == kEvents);

// What the sound output does, as bits of one set; carried out in this order.
enum class Action : uint16_t {
  kNone = 0,
  // The card's feed no longer touches the machine: the card plays silence.
  kDisconnect = 1u << 0,
  // The speaker's edges go nowhere.
  kDropSink = 1u << 1,
  // The machine's time stands still: its timer thread stops.
  kStopTimeThread = 1u << 2,
  // The card's sound starts from the speaker's line now, at the rate the
  // card opened at (after a rest it starts from the edge that asked for it).
  kStartStream = 1u << 3,
  // The card opened takes the waiting feed, the speaker's edges and the
  // machine's time, and plays.
  kStartCard = 1u << 4,
  // A fresh feed takes the speaker's edges and waits for the next one.
  kAwaitEdge = 1u << 5,
  // A card opens for the waiting feed on a thread of its own.
  kBeginOpening = 1u << 6,
  // The waiting feed goes, with any opening for it: an opening under way
  // is left to the thread that opens, a card it opened is closed.
  kDropFeed = 1u << 7,
  // One line on standard error: the card did not open ...
  kSayNoCard = 1u << 8,
  // ... the first card is slow to open ...
  kSaySlow = 1u << 9,
  // ... the card stopped working.
  kSayStopped = 1u << 10,
  // A timer thread drives the machine's time in step with the real clock.
  kTimeByClock = 1u << 11,
  // The card is closed on a thread of its own, which frees its feed once
  // closed; it is waited for a moment only.
  kCloseCard = 1u << 12,
  // The card is never closed (that would wait for its thread, which may
  // never come back): counted as left open, its feed kept for good.
  kLeaveOpen = 1u << 13,
};
inline constexpr int kActions = 14;
static_assert(static_cast<int>(Action::kLeaveOpen) == 1 << (kActions - 1));

constexpr Action operator|(Action a, Action b) {
  return static_cast<Action>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}
// Whether `set` holds `one`.
constexpr bool has(Action set, Action one) {
  return (static_cast<uint16_t>(set) & static_cast<uint16_t>(one)) != 0;
}

struct Step {
  State state;
  Action actions;
  friend bool operator==(const Step&, const Step&) = default;
};

// Where `event` takes a card in `state`, and what is done on the way.
Step next(State state, Event event);

// Whether a card is being opened in `state` (on a thread of its own).
bool opening(State state);

}  // namespace host::card
