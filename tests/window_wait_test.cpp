// How long the window's loop waits for an event: the look's period by the
// card, the card's check, the text cursor's blink and its slack, the first
// picture, the play cursor's frames, and which wins when several are due.
#include "host/pacing/window_wait.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using host::kNoBlink;
using host::WaitConcerns;

TEST(WindowWait, TheSoonestConcernBoundsTheWait) {
  struct Case {
    const char* what;
    WaitConcerns concerns;  // since look, card, until blink, first shown, cursor moves
    uint32_t wait;
  };
  const Case cases[] = {
      // The look alone.
      {"just looked, no card: the resting look", {0, false, kNoBlink, true, false}, 1000},
      {"just looked, a card plays: its check", {0, true, kNoBlink, true, false}, 100},
      {"part of the look gone: its check", {100, true, kNoBlink, true, false}, 100},
      {"the look sooner than the card's check", {200, true, kNoBlink, true, false}, 50},
      {"part of the resting look gone", {400, false, kNoBlink, true, false}, 600},
      {"the look due now", {250, true, kNoBlink, true, false}, 0},
      {"the look overdue", {300, true, kNoBlink, true, false}, 0},
      {"the resting look overdue", {5000, false, kNoBlink, true, false}, 0},
      {"250 ms without a card is not yet the look", {250, false, kNoBlink, true, false}, 750},
      // The text cursor's blink against the look.
      {"the blink before the look", {0, false, 100, true, false}, 100},
      {"the blink within the slack after the look", {0, false, 1030, true, false}, 1030},
      {"the blink at the slack's end", {0, false, 1050, true, false}, 1050},
      {"the blink past the slack: the look", {0, false, 1051, true, false}, 1000},
      {"the blink past the slack of an overdue look", {1300, false, 51, true, false}, 0},
      {"the blink within the slack of an overdue look", {1300, false, 50, true, false}, 50},
      {"the blink before the resting look", {0, false, 530, true, false}, 530},
      {"the blink now", {0, true, 0, true, false}, 0},
      // The card's check against the blink.
      {"a card plays, the blink before its check", {0, true, 60, true, false}, 60},
      {"a card plays, the blink in the look's slack: its check", {0, true, 280, true, false}, 100},
      // The first picture.
      {"no picture yet, no card", {0, false, kNoBlink, false, false}, 250},
      {"no picture yet, the look sooner", {900, false, kNoBlink, false, false}, 100},
      {"no picture yet, the blink sooner", {0, false, 100, false, false}, 100},
      {"no picture yet, the blink in the slack past it", {0, false, 1030, false, false}, 250},
      {"no picture yet, a card plays: its check", {0, true, kNoBlink, false, false}, 100},
      // The play cursor.
      {"the play cursor moves", {0, false, kNoBlink, true, true}, 16},
      {"the play cursor, a card playing", {0, true, kNoBlink, true, true}, 16},
      {"the play cursor, the look sooner", {240, true, kNoBlink, true, true}, 10},
      {"the play cursor, the blink sooner", {0, true, 5, true, true}, 5},
      {"the play cursor before the first picture", {0, false, kNoBlink, false, true}, 16},
      {"the play cursor, the look overdue", {300, true, kNoBlink, true, true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::windowWaitMs(c.concerns), c.wait);
  }
}

TEST(WindowWait, TheLookComesOftenOnlyWhileACardDrivesTheTime) {
  EXPECT_EQ(host::lookPeriodMs(true), 250U);
  EXPECT_EQ(host::lookPeriodMs(false), 1000U);
}

}  // namespace
