// The mouse wrapper over the INT 33h driver.
#include "work/mouse.hpp"

#include <gtest/gtest.h>

#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "platform/pacing.hpp"

namespace {

using namespace malvix;

struct MouseFixture : ::testing::Test {
  std::unique_ptr<pc::Machine> m;
  void boot(bool mouse = true, int memoryKb = 640) {
    pc::MachineConfig c;
    c.mousePresent = mouse;
    c.memoryKb = memoryKb;
    m.reset();
    m = std::make_unique<pc::Machine>(c);
    Reset_Program();
  }
  void SetUp() override { boot(); }
};

TEST_F(MouseFixture, InitFindsTheDriverAndSavesTheUsersStateBeforeTheReset) {
  // The user's own state: pointer shown, somewhere, within narrow limits.
  pc::REGPACK r;
  r.r_ax = 0x0007, r.r_cx = 100, r.r_dx = 200;
  pc::intr(0x33, &r);
  r.r_ax = 0x0004, r.r_cx = 150, r.r_dx = 50;
  pc::intr(0x33, &r);
  r.r_ax = 0x0001;
  pc::intr(0x33, &r);
  const pc::MouseState before = m->mouse().state();
  const uint32_t heapBefore = pc::farcoreleft();

  EXPECT_EQ(MouseInit(), -1);
  EXPECT_EQ(MouseExists, -1);
  // The reset: hidden, limits the whole screen.
  EXPECT_EQ(m->mouse().state().visibility, -1);
  EXPECT_EQ(m->mouse().state().minX, 0);
  EXPECT_EQ(m->mouse().state().maxX, 639);
  // The storage was taken from the far heap, of the size the driver asks.
  EXPECT_EQ(heapBefore - pc::farcoreleft(), 16u * (pc::MouseDriver::kStateSize / 16 + 1));

  // The program moves, limits and shows the pointer; closing gives the
  // user's state back.
  MouseWindow(1, 1, 10, 10);
  MouseGoto(3, 3);
  MouseShow();
  MouseClose();
  const pc::MouseState after = m->mouse().state();
  EXPECT_EQ(after.visibility, before.visibility);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.minX, before.minX);
  EXPECT_EQ(after.maxX, before.maxX);
  EXPECT_EQ(after.minY, before.minY);
  EXPECT_EQ(after.maxY, before.maxY);
}

TEST_F(MouseFixture, WithoutADriverMouseExistsStaysZero) {
  boot(false);
  EXPECT_EQ(m->cpu().vector(0x33), pc::FarPtr{});
  EXPECT_EQ(MouseInit(), 0);
  EXPECT_EQ(MouseExists, 0);
}

TEST_F(MouseFixture, WithoutMemoryForTheStateInitReturns80AndDoesNotReset) {
  m->heap().failAllocationNumber(1);
  pc::REGPACK r;
  r.r_ax = 0x0004, r.r_cx = 11, r.r_dx = 22;
  pc::intr(0x33, &r);
  EXPECT_EQ(MouseInit(), 80);
  EXPECT_EQ(MouseExists, 0);
  EXPECT_EQ(m->mouse().state().x, 11);  // no reset would have left it there
  EXPECT_EQ(m->mouse().state().y, 22);
}

TEST_F(MouseFixture, WindowAndGotoUseEightPixelCells) {
  ASSERT_EQ(MouseInit(), -1);
  MouseWindow(1, 1, 80, 25);
  EXPECT_EQ(m->mouse().state().minX, 0);
  EXPECT_EQ(m->mouse().state().maxX, 632);
  EXPECT_EQ(m->mouse().state().minY, 7);
  EXPECT_EQ(m->mouse().state().maxY, 199);
  MouseWindow(1, 1, 81, 44);
  MouseGoto(1, 1);
  EXPECT_EQ(m->mouse().state().x, 0);
  EXPECT_EQ(m->mouse().state().y, 7);  // held within the vertical limits
  MouseWindow(1, 0, 81, 44);
  MouseGoto(1, 1);
  EXPECT_EQ(m->mouse().state().y, 0);
  MouseGoto(11, 4);
  EXPECT_EQ(m->mouse().state().x, 80);
  EXPECT_EQ(m->mouse().state().y, 24);
}

TEST_F(MouseFixture, PositionChangesOnlyWhenPolled) {
  m->mouse().setScreenHeight(350);  // the graphics screen, as after setgraphmode
  ASSERT_EQ(MouseInit(), -1);
  m->input().pushPointer({100, 200, 1});
  EXPECT_EQ(MouseX, 0);
  EXPECT_EQ(MouseButtons(), 1);
  EXPECT_EQ(MouseX, 100);
  EXPECT_EQ(MouseY, 200);
  m->input().pushPointer({300, 20, 0});
  MouseGoto(1, 1);
  EXPECT_EQ(MouseX, 100);  // until the next poll
  EXPECT_EQ(MouseButtons(), 0);
  EXPECT_EQ(MouseX, 300);
  EXPECT_EQ(MouseY, 20);
}

TEST_F(MouseFixture, AQuickClickIsNeverLostAndButtonsReportAsTheDriverSees) {
  ASSERT_EQ(MouseInit(), -1);
  // Press and release queued before the program polls: both are seen.
  for (const uint16_t b : {uint16_t{1}, uint16_t{2}, uint16_t{4}}) {
    m->input().pushPointer({10, 10, b});
    m->input().pushPointer({10, 10, 0});
    EXPECT_EQ(MouseButtons(), b);
    EXPECT_EQ(MouseButtons(), 0);
  }
}

TEST_F(MouseFixture, ShowAndHideCountLikeTheDriver) {
  ASSERT_EQ(MouseInit(), -1);
  EXPECT_FALSE(m->mouse().pointer().visible);
  MouseShow();
  EXPECT_TRUE(m->mouse().pointer().visible);
  MouseHide();
  MouseHide();
  MouseShow();
  EXPECT_FALSE(m->mouse().pointer().visible);  // two hides need two shows
  MouseShow();
  MouseShow();  // a show beyond visible does not count
  MouseHide();
  EXPECT_FALSE(m->mouse().pointer().visible);
}

}  // namespace

namespace {

// The pace of the driver's read function, on the test clock: idle polls wait
// a frame, a press answers at once, a held button repeats after 300 ms and
// then every 100 ms, and a release answers at once.
TEST_F(MouseFixture, PollsArePacedLikeScrollArrows) {
  m->input().useTestClock();
  ASSERT_EQ(MouseInit(), -1);
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  const auto t0 = m->input().now();
  auto since = [&] { return std::chrono::duration_cast<microseconds>(m->input().now() - t0); };

  EXPECT_EQ(MouseButtons(), 0);
  EXPECT_EQ(since(), pc::kIdlePoll);  // idle: until input, at most kIdlePoll
  const auto pressAt = since();
  m->input().pushPointer({50, 60, 1});
  EXPECT_EQ(MouseButtons(), 1);
  EXPECT_EQ(since(), pressAt);  // at once
  EXPECT_EQ(MouseButtons(), 1);
  EXPECT_EQ(since(), pressAt + milliseconds(300));
  EXPECT_EQ(MouseButtons(), 1);
  EXPECT_EQ(since(), pressAt + milliseconds(400));
  // Moving while held does not hurry the repeat, but the position follows.
  m->input().pushPointer({70, 80, 1});
  EXPECT_EQ(MouseButtons(), 1);
  EXPECT_EQ(since(), pressAt + milliseconds(500));
  EXPECT_EQ(MouseX, 70);
  // A release ends the repeat at once.
  m->input().pushPointer({70, 80, 0});
  EXPECT_EQ(MouseButtons(), 0);
  EXPECT_EQ(since(), pressAt + milliseconds(500));
  // Another button going down answers at once too.
  m->input().pushPointer({70, 80, 2});
  EXPECT_EQ(MouseButtons(), 2);
  m->input().pushPointer({70, 80, 3});
  EXPECT_EQ(MouseButtons(), 3);
  EXPECT_EQ(since(), pressAt + milliseconds(500));
}

}  // namespace
