// How the window goes full screen, by what is known of the window manager:
// SDL's way only where a running manager carries it out, or where SDL's
// driver does it itself.
#include "host/picture/full_screen_way.hpp"

#include <gtest/gtest.h>

namespace {

using host::FullScreenWay;
using host::WindowManagerFacts;

TEST(FullScreenWay, SdlOnlyWhereSomethingCarriesItOut) {
  struct Case {
    const char* what;
    WindowManagerFacts facts;  // x11, manager runs, does full screen
    FullScreenWay way;
  };
  const Case cases[] = {
      {"not X: SDL's driver", {false, false, false}, FullScreenWay::kSdl},
      {"not X, whatever else is said", {false, true, true}, FullScreenWay::kSdl},
      {"X, a manager that does full screen", {true, true, true}, FullScreenWay::kSdl},
      {"X, no manager", {true, false, false}, FullScreenWay::kSizedWindow},
      {"X, a manager that has ended, its list left behind",
       {true, false, true},
       FullScreenWay::kSizedWindow},
      {"X, a manager without full screen", {true, true, false}, FullScreenWay::kSizedWindow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::fullScreenWay(c.facts), c.way) << c.what;
  }
}

}  // namespace
