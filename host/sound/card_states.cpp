#include "host/sound/card_states.hpp"

namespace host::card {

namespace {

using A = Action;

// A card opened takes the time over; the first card's sound starts where
// the speaker is now, a card opened after a rest plays from the edge that
// asked for it.
Step opened(State state) {
  const Action start = A::StopTimeThread | A::StartCard;
  return {State::Playing, state == State::Reopening ? start : start | A::StartStream};
}

// The feed waiting for a card goes; the first card's had no edges yet.
Action dropWaiting(State state) {
  return state == State::OpeningLate ? A::DropFeed : A::DropSink | A::DropFeed;
}

// A card is being opened, or is to be when the speaker moves.
Step waiting(State state, Event event) {
  switch (event) {
    case Event::Opened:
      return state == State::Resting ? Step{state, A::None} : opened(state);
    case Event::OpenFailed:
      if (state == State::Resting) return {state, A::None};
      return {State::Silent, dropWaiting(state) | A::SayNoCard | A::TimeByClock};
    case Event::SpeakerMoved:
      if (state != State::Resting) return {state, A::None};
      return {State::Reopening, A::BeginOpening};
    case Event::HandOver:
      return {State::Silent, dropWaiting(state)};
    case Event::End:
      return {State::Silent, dropWaiting(state) | A::StopTimeThread};
    default:
      return {state, A::None};
  }
}

Step playing(Event event) {
  const Action cutOff = A::Disconnect | A::DropSink;
  switch (event) {
    case Event::RestDue:
      return {State::Resting, A::Disconnect | A::AwaitEdge | A::TimeByClock | A::CloseCard};
    case Event::CardFailed:
      return {State::Silent, cutOff | A::SayStopped | A::TimeByClock | A::CloseCard};
    case Event::CardStalled:
      return {State::Silent, cutOff | A::SayStopped | A::TimeByClock | A::LeaveOpen};
    case Event::HandOver:
      return {State::CutOff, cutOff | A::TimeByClock};
    case Event::End:
      return {State::Silent, cutOff | A::StopTimeThread | A::CloseCard};
    default:
      return {State::Playing, A::None};
  }
}

}  // namespace

Step next(State state, Event event) {
  switch (state) {
    case State::Opening:
      if (event == Event::Opened) return opened(state);
      if (event == Event::OpenFailed) {
        return {State::Silent, A::DropFeed | A::SayNoCard | A::TimeByClock};
      }
      if (event == Event::OpenSlow) return {State::OpeningLate, A::SaySlow | A::TimeByClock};
      return {state, A::None};
    case State::OpeningLate:
    case State::Resting:
    case State::Reopening:
      return waiting(state, event);
    case State::Playing:
      return playing(event);
    case State::CutOff:
      if (event == Event::End) return {State::Silent, A::StopTimeThread | A::CloseCard};
      return {state, A::None};
    case State::Silent:
      return {state, event == Event::End ? A::StopTimeThread : A::None};
  }
  return {state, A::None};
}

bool opening(State state) {
  return state == State::Opening || state == State::OpeningLate || state == State::Reopening;
}

}  // namespace host::card
