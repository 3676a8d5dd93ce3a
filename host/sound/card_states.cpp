#include "host/sound/card_states.hpp"

namespace host::card {

namespace {

using A = Action;

// A card opened takes the time over; the first card's sound starts where
// the speaker is now, a card opened after a rest plays from the edge that
// asked for it.
Step opened(State state) {
  const Action start = A::kStopTimeThread | A::kStartCard;
  return {State::kPlaying, state == State::kReopening ? start : start | A::kStartStream};
}

// The feed waiting for a card goes; the first card's had no edges yet.
Action dropWaiting(State state) {
  return state == State::kOpeningLate ? A::kDropFeed : A::kDropSink | A::kDropFeed;
}

// A card is being opened, or is to be when the speaker moves.
Step waiting(State state, Event event) {
  switch (event) {
    case Event::kOpened:
      return state == State::kResting ? Step{state, A::kNone} : opened(state);
    case Event::kOpenFailed:
      if (state == State::kResting) return {state, A::kNone};
      return {State::kSilent, dropWaiting(state) | A::kSayNoCard | A::kTimeByClock};
    case Event::kSpeakerMoved:
      if (state != State::kResting) return {state, A::kNone};
      return {State::kReopening, A::kBeginOpening};
    case Event::kHandOver:
      return {State::kSilent, dropWaiting(state)};
    case Event::kEnd:
      return {State::kSilent, dropWaiting(state) | A::kStopTimeThread};
    default:
      return {state, A::kNone};
  }
}

Step playing(Event event) {
  const Action cutOff = A::kDisconnect | A::kDropSink;
  switch (event) {
    case Event::kRestDue:
      return {State::kResting, A::kDisconnect | A::kAwaitEdge | A::kTimeByClock | A::kCloseCard};
    case Event::kCardFailed:
      return {State::kSilent, cutOff | A::kSayStopped | A::kTimeByClock | A::kCloseCard};
    case Event::kCardStalled:
      return {State::kSilent, cutOff | A::kSayStopped | A::kTimeByClock | A::kLeaveOpen};
    case Event::kHandOver:
      return {State::kCutOff, cutOff | A::kTimeByClock};
    case Event::kEnd:
      return {State::kSilent, cutOff | A::kStopTimeThread | A::kCloseCard};
    default:
      return {State::kPlaying, A::kNone};
  }
}

}  // namespace

Step next(State state, Event event) {
  switch (state) {
    case State::kOpening:
      if (event == Event::kOpened) return opened(state);
      if (event == Event::kOpenFailed) {
        return {State::kSilent, A::kDropFeed | A::kSayNoCard | A::kTimeByClock};
      }
      if (event == Event::kOpenSlow) return {State::kOpeningLate, A::kSaySlow | A::kTimeByClock};
      // The host may run while the first card opens (its first picture
      // shown): an end or a hand-over then meets the card still opening.
      if (event == Event::kHandOver) return {State::kSilent, A::kDropFeed | A::kTimeByClock};
      if (event == Event::kEnd) return {State::kSilent, A::kDropFeed | A::kStopTimeThread};
      return {state, A::kNone};
    case State::kOpeningLate:
    case State::kResting:
    case State::kReopening:
      return waiting(state, event);
    case State::kPlaying:
      return playing(event);
    case State::kCutOff:
      if (event == Event::kEnd) return {State::kSilent, A::kStopTimeThread | A::kCloseCard};
      return {state, A::kNone};
    case State::kSilent:
      return {state, event == Event::kEnd ? A::kStopTimeThread : A::kNone};
  }
  return {state, A::kNone};
}

bool opening(State state) {
  return state == State::kOpening || state == State::kOpeningLate || state == State::kReopening;
}

}  // namespace host::card
