// The editor loop: the hit areas, the redraw flags, the marks, the zoom and
// the view window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/editor_fixture.hpp"

namespace {

using namespace malvix;
using ::testing::ElementsAre;
using testing_support::EditorFixture;

// The mouse buttons, as the driver reports them.
constexpr uint16_t kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;

struct Editor : EditorFixture {
  // 20,000 bytes; block (1) from 1000 to 2000 is valid, block (2) has only
  // its Begin at 5000.
  void SetUp() override {
    boot(std::vector<uint8_t>(20000, 0x55));
    e.Mark[2] = 1000, e.Mark[3] = 2000, e.Mark[4] = 5000;
  }
};

TEST_F(Editor, HitAreas) {
  struct Case {
    const char* area;
    int x, y;
    uint16_t buttons;
    const char* flags;  // after the press's pass; "ignored" when nothing was drawn either
    int32_t set, offs, scale;
  };
  const Case cases[] = {
      {"wave area top, pick", 300, 100, kLeftButton, "M---", (12 * 300) / 8, 0, 8000},
      {"wave area bottom, middle picks", 16, 250, kMiddleButton, "M---", (12 * 16) / 8, 0, 8000},
      {"wave area, right with nothing pending", 300, 200, kRightButton, "----", 0, 0, 8000},
      {"status line", 300, 99, kLeftButton, "----", 0, 0, 8000},
      {"between wave and scroll bar", 300, 251, kLeftButton, "----", 0, 0, 8000},
      {"below scroll bar", 300, 269, kLeftButton, "----", 0, 0, 8000},
      {"above the panels", 300, 279, kLeftButton, "----", 0, 0, 8000},
      {"below the panels", 300, 331, kLeftButton, "----", 0, 0, 8000},
      {"right of the title box", 169, 22, kLeftButton, "ignored", 0, 0, 8000},
      {"under the title box", 100, 23, kLeftButton, "ignored", 0, 0, 8000},
      {"Play", 590, 22, kLeftButton, "----", 0, 0, 8000},
      {"Stop, left edge", 555, 0, kRightButton, "----", 0, 0, 8000},
      {"Stop, right edge", 580, 22, kLeftButton, "----", 0, 0, 8000},
      {"between Stop and Play", 581, 10, kLeftButton, "----", 0, 0, 8000},
      {"between Stop and Play, right", 589, 10, kLeftButton, "----", 0, 0, 8000},
      {"left of Stop", 554, 10, kLeftButton, "ignored", 0, 0, 8000},
      {"block (1) title bar", 200, 20, kLeftButton, "----", 0, 0, 8000},
      {"block (1) between buttons", 250, 22, kLeftButton, "MB-V", 0, 0, 8000},
      {"block (1) below its buttons", 300, 80, kLeftButton, "MB-V", 0, 0, 8000},
      {"block (2), not valid", 380, 10, kLeftButton, "ignored", 0, 0, 8000},
      {"block (2) right edge, not valid", 480, 80, kLeftButton, "ignored", 0, 0, 8000},
      {"left of block (1)", 199, 50, kLeftButton, "ignored", 0, 0, 8000},
      {"between the panels", 301, 50, kLeftButton, "ignored", 0, 0, 8000},
      {"scroll back", 21, 253, kLeftButton, "---V", 0, 0, 8000},
      {"scroll forward", 619, 268, kLeftButton, "---V", 0, 1000, 8000},
      {"scroll forward, middle", 639, 260, kMiddleButton, "---V", 0, 1000, 8000},
      {"scroll forward a window", 619, 260, kRightButton, "---V", 0, 8000, 8000},
      {"track, left end", 22, 260, kLeftButton, "---V", 0, 0, 8000},
      {"track, right end", 618, 260, kLeftButton, "---V", 0, 156000, 8000},
      {"mark panel, left of Start", 140, 290, kLeftButton, "----", 0, 0, 8000},
      {"Start: jump", 141, 280, kLeftButton, "---V", 0, 0, 8000},
      {"between the mark rows", 200, 305, kLeftButton, "ignored", 0, 0, 8000},
      {"Stop: jump", 279, 330, kLeftButton, "---V", 0, 156000, 8000},
      {"between Stop and Begin (1)", 290, 290, kLeftButton, "----", 0, 0, 8000},
      {"1 Begin: jump", 301, 290, kLeftButton, "---V", 0, 4000, 8000},
      {"End (2) unset: no jump", 639, 330, kLeftButton, "ignored", 0, 0, 8000},
      {"zoom In", 40, 300, kLeftButton, "---V", 0, 2000, 4000},
      {"zoom Out", 80, 310, kLeftButton, "---V", 0, 0, 16000},
      {"between In and Out", 60, 305, kLeftButton, "ignored", 0, 0, 8000},
      {"left of the zoom buttons", 39, 290, kLeftButton, "----", 0, 0, 8000},
      {"zoom label", 10, 300, kLeftButton, "----", 0, 0, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    SetUp();
    EXPECT_FALSE(click(c.x, c.y, c.buttons));
    const auto drawn = m->callLog().take();
    if (std::string(c.flags) == "ignored") {
      // The click and its release: no drawing at all.
      EXPECT_TRUE(drawn.empty()) << drawn.front();
    } else {
      EXPECT_EQ(lastFlags, c.flags);
    }
    EXPECT_EQ(e.Set, c.set);
    EXPECT_EQ(e.Offs_Window, c.offs);
    EXPECT_EQ(e.Scale, c.scale);
  }
}

TEST_F(Editor, TheTitleBoxQuitsOnceEveryButtonIsUp) {
  // The quit area is X < 169, Y <= 22, whatever the box's drawn width.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{168, 22}, std::pair{100, 10}}) {
    SetUp();
    press(x, y, kLeftButton | kRightButton);
    press(x, y, kRightButton);  // the left button comes up first
    press(x, y, 0);
    EXPECT_TRUE(pass());
    EXPECT_FALSE(m->input().nextPointer().has_value());  // it waited for the last release
  }
}

TEST_F(Editor, NoButtonDrawsNothing) {
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(pass());
  EXPECT_TRUE(m->callLog().take().empty());
}

TEST_F(Editor, PickingGivingAndCancellingPositions) {
  // A pick at the first byte leaves nothing pending.
  click(0, 200);
  EXPECT_EQ(e.Set, 0);
  EXPECT_EQ(lastFlags, "M---");
  // A pick, then another replaces it without a redraw.
  click(100, 200);
  EXPECT_EQ(e.Set, 150);
  m->callLog().take();
  click(200, 200);
  EXPECT_EQ(e.Set, 300);
  EXPECT_EQ(lastFlags, "----");
  // Given to Start: the pending position is used up.
  click(200, 290);
  EXPECT_EQ(e.Mark[0], 300);
  EXPECT_EQ(e.Set, 0);
  EXPECT_EQ(lastFlags, "MB-V");  // Start's old place, 0, was in view
  // The pending dot cancels a pending position, and only then.
  click(300, 200);
  click(120, 290);
  EXPECT_EQ(e.Set, 0);
  EXPECT_EQ(lastFlags, "M---");
  click(120, 290);
  EXPECT_EQ(lastFlags, "----");
  // A right click in the wave area cancels too.
  click(300, 200);
  click(300, 200, kRightButton);
  EXPECT_EQ(e.Set, 0);
  EXPECT_EQ(lastFlags, "M---");
}

TEST_F(Editor, APickBeyondTheEndIsClampedWhenGiven) {
  boot(std::vector<uint8_t>(100, 0x55));  // 800 samples: the window runs past the end
  click(639, 200);
  EXPECT_EQ(e.Set, (12 * 639) / 8);
  click(380, 320);  // End (1)
  EXPECT_EQ(e.Mark[3], 100);
}

TEST_F(Editor, RightClicksResetTheMarks) {
  e.Mark[0] = 50, e.Mark[1] = 60;
  click(300, 200);  // something pending is thrown away
  for (const auto& [x, y, mark, value] :
       {std::tuple{200, 290, 0, 0}, std::tuple{200, 320, 1, 20000}, std::tuple{400, 290, 2, 0},
        std::tuple{400, 320, 3, 0}}) {
    click(x, y, kRightButton);
    EXPECT_EQ(e.Mark[mark], value) << mark;
    EXPECT_EQ(e.Set, 0);
  }
}

TEST_F(Editor, BeginAfterEndBlanksThePanel) {
  click(600, 200);  // byte 900... later than End (1)? no: 12 * 600 / 8 = 900
  click(400, 290);
  EXPECT_EQ(e.Mark[2], 900);
  m->callLog().take();
  e.Mark[3] = 800;  // End before Begin
  click(620, 200);
  click(400, 290);                       // Begin (1) = 930, after End (1) = 800
  EXPECT_EQ(pc::getpixel(250, 10), 0u);  // the panel is black
}

TEST_F(Editor, ReadoutsWaitWhileAPositionIsPending) {
  click(100, 200);  // pending
  m->callLog().take();
  e.Mark[0] = 1234;  // as a block operation would move it
  click(250, 22);    // a click in block (1)'s panel redraws the mark panel
  const auto log = m->callLog().take();
  for (const auto& c : log) EXPECT_EQ(c.find("0:00.598"), std::string::npos) << c;
  EXPECT_THAT(log, ::testing::Contains("setfillstyle(1,4)"));  // the red dot only
  click(120, 290);                                             // cancel: the readouts catch up
  EXPECT_THAT(m->callLog().take(), ::testing::Contains("outtextxy(202,295,\"0:00.598\")"));
}

TEST_F(Editor, AHeldMarkButtonJumpsOnTheNextPass) {
  e.Scale = 8000;
  click(100, 200);  // pick byte 150
  press(400, 290);  // Begin (1) receives it...
  pass();
  EXPECT_EQ(e.Mark[2], 150);
  EXPECT_EQ(e.Offs_Window, 0);
  e.Mark[2] = 1000;
  pass();                          // ...and, still held, jumps to it
  EXPECT_EQ(e.Offs_Window, 4000);  // sample 8000 less half the width
}

TEST_F(Editor, ScrollingStopsAtBothEnds) {
  click(10, 260);  // back at the start
  EXPECT_EQ(e.Offs_Window, 0);
  for (int i = 0; i < 40; ++i) click(630, 260, kRightButton);
  EXPECT_EQ(e.Offs_Window, 20000 * 8 - 4000);  // the end in the middle of the window
  // A recording shorter than half a window is shown from its start.
  boot(std::vector<uint8_t>(300, 0x55));
  click(630, 260);
  EXPECT_EQ(e.Offs_Window, 0);
}

TEST_F(Editor, ZoomRunsThroughTheEightWidthsKeepingTheMiddle) {
  e.Offs_Window = 40000;
  std::vector<int32_t> widths;
  for (int i = 0; i < 5; ++i) {
    click(60, 290);
    widths.push_back(e.Scale);
    EXPECT_EQ(e.Offs_Window + e.Scale / 2, 44000);
  }
  for (int i = 0; i < 9; ++i) {
    click(60, 320);
    widths.push_back(e.Scale);
  }
  EXPECT_THAT(widths, ElementsAre(4000, 2000, 1000, 640, 640, 1000, 2000, 4000, 8000, 16000, 32000,
                                  64000, 64000, 64000));
  // Out at 64,000 changes nothing but still redraws the wave area.
  m->callLog().take();
  const int32_t offs = e.Offs_Window;
  click(60, 320);
  EXPECT_EQ(e.Offs_Window, offs);
  EXPECT_EQ(lastFlags, "---V");
}

TEST_F(Editor, RedrawsFollowTheFlagsInTheirOrder) {
  // A mark whose old place is out of view: the mark panel, the marks over
  // the waveform and the block panels, not the waveform.
  e.Mark[0] = 15000;
  click(100, 200);
  m->callLog().take();
  click(200, 290);
  EXPECT_EQ(lastFlags, "MB--");
  // (the release pass redraws nothing)
  // A click between block buttons: mark panel, blocks and waveform.
  e.Mark[0] = 0;
  m->callLog().take();
  press(250, 22);
  pass();
  EXPECT_THAT(redrawn(), ElementsAre("mark panel", "blocks", "wave"));
  press(250, 22, 0);
  pass();
  // A mark set with its old place in view.
  click(100, 200);
  m->callLog().take();
  press(200, 290);
  pass();
  EXPECT_THAT(redrawn(), ElementsAre("mark panel", "blocks", "wave"));
  press(200, 290, 0);
  pass();
  // A mark set with its old place out of view.
  e.Mark[1] = 15000;
  click(100, 200);
  m->callLog().take();
  press(200, 320);
  pass();
  EXPECT_THAT(redrawn(), ElementsAre("mark panel", "marks", "blocks"));
}

}  // namespace
