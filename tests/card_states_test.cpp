// The sound output's card states: every state met with every event, as one
// table of where the card goes and what the sound output does on the way.
// A cell with the state unchanged and no action is an event that cannot
// happen in that state, or changes nothing there.
#include "host/sound/card_states.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>

namespace {

using host::card::Action;
using host::card::Event;
using host::card::State;
using host::card::Step;

// Names for failure messages; the return after the switch is reached only by a value outside the
// listed states.
const char* name(State s) {
  switch (s) {
    case State::kOpening:
      return "Opening";
    case State::kOpeningLate:
      return "OpeningLate";
    case State::kPlaying:
      return "Playing";
    case State::kResting:
      return "Resting";
    case State::kReopening:
      return "Reopening";
    case State::kCutOff:
      return "CutOff";
    case State::kSilent:
      return "Silent";
  }
  return "?";
}

// The same for events, used together with name(State) to label the cell that failed.
const char* name(Event e) {
  switch (e) {
    case Event::kOpened:
      return "Opened";
    case Event::kOpenFailed:
      return "OpenFailed";
    case Event::kOpenSlow:
      return "OpenSlow";
    case Event::kRestDue:
      return "RestDue";
    case Event::kSpeakerMoved:
      return "SpeakerMoved";
    case Event::kCardFailed:
      return "CardFailed";
    case Event::kCardStalled:
      return "CardStalled";
    case Event::kHandOver:
      return "HandOver";
    case Event::kEnd:
      return "End";
  }
  return "?";
}

// Entry i names the action whose value is 1u << i, the order describe relies on. The static_assert
// below makes an action added without a name fail to compile.
constexpr std::array kActionNames{"Disconnect", "DropSink",  "StopTimeThread", "StartStream",
                                  "StartCard",  "AwaitEdge", "BeginOpening",   "DropFeed",
                                  "SayNoCard",  "SaySlow",   "SayStopped",     "TimeByClock",
                                  "CloseCard",  "LeaveOpen"};
static_assert(kActionNames.size() == host::card::kActions);

// Lists the step's state, then its actions in bit order, so {kSilent, kStopTime + kClose} reads
// "Silent { StopTimeThread CloseCard }", from bits 2 and 12.
std::string describe(Step s) {
  std::string out = name(s.state);
  out += " {";
  for (int i = 0; i < host::card::kActions; ++i) {
    // Each bit is tested on its own, so a step with several actions names each of them once.
    if (host::card::has(s.actions, static_cast<Action>(1u << i))) {
      out += " ";
      out += kActionNames[static_cast<std::size_t>(i)];
    }
  }
  return out + " }";
}

// Lets the table below write actions as sums. It only forwards to Action's |, so the order of the
// terms makes no difference.
constexpr Action operator+(Action a, Action b) {
  return a | b;
}

// The actions, short, for the table.
constexpr Action kNone = Action::kNone;
constexpr Action kDisconnect = Action::kDisconnect;
constexpr Action kDropSink = Action::kDropSink;
constexpr Action kStopTime = Action::kStopTimeThread;
constexpr Action kStream = Action::kStartStream;
constexpr Action kStart = Action::kStartCard;
constexpr Action kAwait = Action::kAwaitEdge;
constexpr Action kOpen = Action::kBeginOpening;
constexpr Action kDropFeed = Action::kDropFeed;
constexpr Action kNoCard = Action::kSayNoCard;
constexpr Action kSlow = Action::kSaySlow;
constexpr Action kStopped = Action::kSayStopped;
constexpr Action kClock = Action::kTimeByClock;
constexpr Action kClose = Action::kCloseCard;
constexpr Action kLeave = Action::kLeaveOpen;

// Rows must stand in State order and cells in Event order, because the tests below look each one
// up by index and cast the index to the enum.
struct Row {
  State state;
  // One cell an event, in the order of Event.
  std::array<Step, host::card::kEvents> cells;
};

constexpr State kOpening = State::kOpening;
constexpr State kLate = State::kOpeningLate;
constexpr State kPlaying = State::kPlaying;
constexpr State kResting = State::kResting;
constexpr State kReopening = State::kReopening;
constexpr State kCutOff = State::kCutOff;
constexpr State kSilent = State::kSilent;

// clang-format off
const std::array<Row, host::card::kStates> kMatrix{{
  {kOpening, {{
    /* Opened       */ {kPlaying, kStopTime + kStream + kStart},
    /* OpenFailed   */ {kSilent, kDropFeed + kNoCard + kClock},
    /* OpenSlow     */ {kLate, kSlow + kClock},
    /* RestDue      */ {kOpening, kNone},
    /* SpeakerMoved */ {kOpening, kNone},
    /* CardFailed   */ {kOpening, kNone},
    /* CardStalled  */ {kOpening, kNone},
    /* HandOver     */ {kSilent, kDropFeed + kClock},
    /* End          */ {kSilent, kDropFeed + kStopTime},
  }}},
  {kLate, {{
    /* Opened       */ {kPlaying, kStopTime + kStream + kStart},
    /* OpenFailed   */ {kSilent, kDropFeed + kNoCard + kClock},
    /* OpenSlow     */ {kLate, kNone},
    /* RestDue      */ {kLate, kNone},
    /* SpeakerMoved */ {kLate, kNone},
    /* CardFailed   */ {kLate, kNone},
    /* CardStalled  */ {kLate, kNone},
    /* HandOver     */ {kSilent, kDropFeed},
    /* End          */ {kSilent, kDropFeed + kStopTime},
  }}},
  {kPlaying, {{
    /* Opened       */ {kPlaying, kNone},
    /* OpenFailed   */ {kPlaying, kNone},
    /* OpenSlow     */ {kPlaying, kNone},
    /* RestDue      */ {kResting, kDisconnect + kAwait + kClock + kClose},
    /* SpeakerMoved */ {kPlaying, kNone},
    /* CardFailed   */ {kSilent, kDisconnect + kDropSink + kStopped + kClock + kClose},
    /* CardStalled  */ {kSilent, kDisconnect + kDropSink + kStopped + kClock + kLeave},
    /* HandOver     */ {kCutOff, kDisconnect + kDropSink + kClock},
    /* End          */ {kSilent, kDisconnect + kDropSink + kStopTime + kClose},
  }}},
  {kResting, {{
    /* Opened       */ {kResting, kNone},
    /* OpenFailed   */ {kResting, kNone},
    /* OpenSlow     */ {kResting, kNone},
    /* RestDue      */ {kResting, kNone},
    /* SpeakerMoved */ {kReopening, kOpen},
    /* CardFailed   */ {kResting, kNone},
    /* CardStalled  */ {kResting, kNone},
    /* HandOver     */ {kSilent, kDropSink + kDropFeed},
    /* End          */ {kSilent, kDropSink + kDropFeed + kStopTime},
  }}},
  {kReopening, {{
    /* Opened       */ {kPlaying, kStopTime + kStart},
    /* OpenFailed   */ {kSilent, kDropSink + kDropFeed + kNoCard + kClock},
    /* OpenSlow     */ {kReopening, kNone},
    /* RestDue      */ {kReopening, kNone},
    /* SpeakerMoved */ {kReopening, kNone},
    /* CardFailed   */ {kReopening, kNone},
    /* CardStalled  */ {kReopening, kNone},
    /* HandOver     */ {kSilent, kDropSink + kDropFeed},
    /* End          */ {kSilent, kDropSink + kDropFeed + kStopTime},
  }}},
  {kCutOff, {{
    /* Opened       */ {kCutOff, kNone},
    /* OpenFailed   */ {kCutOff, kNone},
    /* OpenSlow     */ {kCutOff, kNone},
    /* RestDue      */ {kCutOff, kNone},
    /* SpeakerMoved */ {kCutOff, kNone},
    /* CardFailed   */ {kCutOff, kNone},
    /* CardStalled  */ {kCutOff, kNone},
    /* HandOver     */ {kCutOff, kNone},
    /* End          */ {kSilent, kStopTime + kClose},
  }}},
  {kSilent, {{
    /* Opened       */ {kSilent, kNone},
    /* OpenFailed   */ {kSilent, kNone},
    /* OpenSlow     */ {kSilent, kNone},
    /* RestDue      */ {kSilent, kNone},
    /* SpeakerMoved */ {kSilent, kNone},
    /* CardFailed   */ {kSilent, kNone},
    /* CardStalled  */ {kSilent, kNone},
    /* HandOver     */ {kSilent, kNone},
    /* End          */ {kSilent, kStopTime},
  }}},
}};
// clang-format on

TEST(CardStates, EveryStateMeetsEveryEventAsTheTableSays) {
  for (std::size_t s = 0; s < kMatrix.size(); ++s) {
    const Row& row = kMatrix[s];
    // ASSERT rather than EXPECT: a misplaced row would make every later cell compare against the
    // wrong state, so the test stops at the first one.
    ASSERT_EQ(static_cast<std::size_t>(row.state), s) << "the table's rows are out of order";
    for (std::size_t e = 0; e < row.cells.size(); ++e) {
      // The cast from index to Event holds only because the cells follow Event's order, as the
      // labels in the table show.
      const auto event = static_cast<Event>(e);
      const Step got = host::card::next(row.state, event);
      // On a mismatch both steps are spelled out through describe, and the cell is named as "State
      // + Event".
      EXPECT_EQ(got, row.cells[e]) << name(row.state) << " + " << name(event) << ": got "
                                   << describe(got) << ", expected " << describe(row.cells[e]);
    }
  }
}

// Every state is reached from the first, and every state but the last is
// left again; every action is done somewhere.
TEST(CardStates, EveryStateIsReachedAndEveryActionDone) {
  // A search from kOpening: each pass applies every event to every state reached so far. It ends
  // after a pass that adds no new state.
  std::set<State> reached{State::kOpening};
  std::set<State> left;
  Action done = Action::kNone;
  for (bool grew = true; grew;) {
    grew = false;
    // The pass walks a copy, so states found during it are taken up in the next pass, which grew
    // then causes.
    for (const State state : std::set<State>(reached)) {
      for (int e = 0; e < host::card::kEvents; ++e) {
        const Step step = host::card::next(state, static_cast<Event>(e));
        // done gathers the actions of every step taken, for the check below that each action
        // appears somewhere.
        done = done | step.actions;
        if (step.state != state) left.insert(state);
        // The insert comes first in the ||, so it runs even when grew is already true. With the
        // operands swapped, states found later in a pass would never be recorded.
        grew = reached.insert(step.state).second || grew;
      }
    }
  }
  EXPECT_EQ(reached.size(), static_cast<std::size_t>(host::card::kStates));
  // All states but one have some event that moves them on. The next check makes that one kSilent,
  // whose only cell with an action, End, keeps it in kSilent.
  EXPECT_EQ(left.size(), static_cast<std::size_t>(host::card::kStates - 1));
  EXPECT_EQ(left.count(State::kSilent), 0u);
  // Every action bit must be set: with the 14 names above that is (1 << 14) - 1 = 16383.
  EXPECT_EQ(static_cast<unsigned>(done), (1u << host::card::kActions) - 1);
}

// The states answering true are exactly those whose Opened cell in the table moves to kPlaying:
// kOpening, kOpeningLate and kReopening.
TEST(CardStates, ACardIsBeingOpenedOnlyWhileItOpens) {
  const std::array<std::pair<State, bool>, host::card::kStates> cases{{
      {State::kOpening, true},
      {State::kOpeningLate, true},
      {State::kPlaying, false},
      {State::kResting, false},
      {State::kReopening, true},
      {State::kCutOff, false},
      {State::kSilent, false},
  }};
  for (const auto& [state, opening] : cases) {
    EXPECT_EQ(host::card::opening(state), opening) << name(state);
  }
}

}  // namespace
