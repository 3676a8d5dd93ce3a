// The rule for a sound card that stalls: quiet for kStallLimit while the
// checker looked on is a stall; a gap between the checker's own looks
// longer than that (the process stopped and continued) counts the card's
// quiet afresh from the look after it.
#include "host/sound/stall_rule.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using host::card::StallTime;
using host::card::StallWatch;
using std::chrono::milliseconds;

// A time in ms from an arbitrary start (never the epoch, which means "no
// look yet").
StallTime at(int ms) {
  return StallTime(std::chrono::hours(1)) + milliseconds(ms);
}

TEST(StallRule, AStallIsQuietWhileTheCheckerLookedOn) {
  struct Case {
    const char* what;
    int lastCall;            // ms
    std::vector<int> looks;  // the checker's looks, ms
    std::vector<bool> stalled;
  };
  const Case cases[] = {
      {"quiet, looked at every 100 ms and less",
       0,
       {0, 100, 200, 249, 250},
       {false, false, false, false, true}},
      {"the window's checks", 0, {0, 100, 200, 300}, {false, false, false, true}},
      {"the first look counts from itself", 0, {300, 549, 550}, {false, false, true}},
      {"looks 250 ms apart are no gap", 0, {0, 250, 500}, {false, true, true}},
      // Stopped after the look at 100 and continued at 5,100: the card
      // has kStallLimit from the look that finds the gap.
      {"stopped for 5 s, the checker first",
       90,
       {100, 5100, 5150, 5349, 5350},
       {false, false, false, false, true}},
      {"a gap just over the limit", 0, {0, 251, 500, 501}, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.looks.size(), c.stalled.size());
    StallWatch watch;
    for (std::size_t i = 0; i < c.looks.size(); ++i) {
      SCOPED_TRACE(c.looks[i]);
      const auto look = host::card::lookForStall(watch, at(c.lastCall), at(c.looks[i]));
      EXPECT_EQ(look.stalled, c.stalled[i]);
      EXPECT_EQ(look.watch.lastLook, at(c.looks[i]));
      watch = look.watch;
    }
  }
}

// After the gap, a call that comes shows the card well again, and its
// quiet counts from that call, not from the look after the gap.
TEST(StallRule, ACallAfterTheGapCountsFromItself) {
  StallWatch watch;
  watch = host::card::lookForStall(watch, at(0), at(50)).watch;
  watch = host::card::lookForStall(watch, at(0), at(3000)).watch;  // stopped meanwhile
  EXPECT_EQ(watch.quietFrom, at(3000));
  EXPECT_FALSE(host::card::lookForStall(watch, at(3020), at(3100)).stalled);
  watch = host::card::lookForStall(watch, at(3020), at(3100)).watch;
  EXPECT_FALSE(host::card::lookForStall(watch, at(3020), at(3269)).stalled);
  EXPECT_TRUE(host::card::lookForStall(watch, at(3020), at(3270)).stalled);
}

}  // namespace
