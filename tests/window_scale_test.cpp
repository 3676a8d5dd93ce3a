// The window's scale: the largest that fits the display's usable area by
// default, an asked one brought down (and said) when it does not fit.
#include "host/picture/window_scale.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WindowScale, FitsTheDisplay) {
  struct Case {
    int asked, width, height;
    int scale;
    bool broughtDown;
  };
  const Case cases[] = {
      // The default: the largest that fits, above 2 too.
      {0, 1280, 960, 2, false},
      {0, 1280, 1024 - 40, 2, false},  // a panel takes 40 lines
      {0, 1920, 1080 - 32, 2, false},  // 1440 lines do not fit in 1048
      {0, 2560, 1440, 3, false},
      {0, 3840, 2160 - 48, 4, false},
      {0, 7680, 4320, 8, false},
      {0, 20000, 20000, 8, false},  // no more than the settings take
      {0, 1279, 960, 1, false},     // one pixel short of 2
      {0, 1280, 959, 1, false},
      {0, 800, 600, 1, false},
      {0, 320, 200, 1, false},  // never below 1
      // Asked for: kept when it fits, brought down when it does not.
      {1, 1280, 1024, 1, false},
      {2, 1280, 960, 2, false},
      {3, 1280, 1024, 2, true},
      {8, 1280, 1024, 2, true},
      {3, 1920, 1440, 3, false},
      {2, 800, 600, 1, true},
      {1, 320, 200, 1, false},  // 1 is never brought down, and not said
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked << " on " << c.width << " x " << c.height);
    const host::WindowScale got = host::windowScale(c.asked, c.width, c.height);
    EXPECT_EQ(got.scale, c.scale);
    EXPECT_EQ(got.broughtDown, c.broughtDown);
  }
}

TEST(WindowScale, TheLineNamesBothSizesAndTheDisplays) {
  EXPECT_EQ(host::scaleBroughtDownLine(3, host::windowScale(3, 1280, 1024), 1280, 1024),
            "--scale 3 makes a 1920 x 1440 window, larger than the display's usable "
            "1280 x 1024: scale 2 (1280 x 960) instead");
}

}  // namespace
