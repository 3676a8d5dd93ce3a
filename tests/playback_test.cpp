// Play, Stop and the block title bars in the editor, and playback going on
// while the editor rewrites the buffer under it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "digitize/vpmod.hpp"
#include "host/app/player_probe.hpp"
#include "platform/host_port.hpp"
#include "tests/editor_fixture.hpp"

namespace {

using namespace malvix;
using namespace malvix::vpmod;
using testing_support::EditorFixture;

struct Playback : EditorFixture {
  void SetUp() override {
    boot(std::vector<uint8_t>(2000, 0x0F));
    ASSERT_EQ(PVOICE_INIT(), 0);
  }
  void TearDown() override { PVOICE_CLEANUP(); }
  // The drawing calls logged since the last look (port writes aside).
  std::vector<std::string> drawing() {
    std::vector<std::string> out;
    for (auto& c : m->callLog().take()) {
      if (c.rfind("outportb", 0) != 0) out.push_back(c);
    }
    return out;
  }
  uint32_t playOffset() const {
    const uint32_t p = PLAY_PTR, s = RING_START;
    return ((p >> 16) - (s >> 16)) * 16 + (p & 0xFFFF) - (s & 0xFFFF);
  }
};

TEST_F(Playback, PlayPlaysStartToStopOfTheWholeBuffer) {
  e.Mark[0] = 100;
  e.Mark[1] = 104;
  click(610, 10);
  EXPECT_EQ(lastFlags, "----");
  EXPECT_EQ(PLAYING.load(), 1);
  EXPECT_EQ(RING_SIZE.load(), static_cast<uint32_t>(Buf_Len));
  EXPECT_EQ(playOffset(), 100u);
  m->clock().stepTicks(4 * 8);
  EXPECT_EQ(PLAYING.load(), 0);
  EXPECT_EQ(playOffset(), 103u);
}

// The play cursor's reading through the host port follows the real
// player, a sample a tick, from the first mark's first bit to its end.
TEST_F(Playback, ThePortReportsTheSampleThePlayerPlaysNext) {
  pc::HostPort port(*m);
  host::installPlayerProbe(port);
  EXPECT_EQ(port.playerPosition(), std::nullopt);
  e.Mark[0] = 100;
  e.Mark[1] = 104;
  click(610, 10);
  EXPECT_EQ(port.playerPosition(), 100 * 8);
  m->clock().stepTicks(13);
  EXPECT_EQ(port.playerPosition(), 100 * 8 + 13);
  m->clock().stepTicks(3 * 8 - 13);
  EXPECT_EQ(port.playerPosition(), 103 * 8);
  m->clock().stepTicks(8);
  EXPECT_EQ(PLAYING.load(), 0);
  EXPECT_EQ(port.playerPosition(), std::nullopt);
}

TEST_F(Playback, PlayWhilePlayingLeavesThePlaybackAlone) {
  click(610, 10);
  m->clock().stepTicks(20);
  const uint32_t at = PLAY_PTR;
  e.Mark[0] = 500;
  click(610, 10);
  EXPECT_EQ(PLAY_PTR.load(), at);
  EXPECT_EQ(BIT_INDEX.load(), 4);
}

TEST_F(Playback, StopStopsAndStopWhileIdleDoesNothingVisible) {
  click(568, 10);
  EXPECT_EQ(lastFlags, "----");
  EXPECT_TRUE(drawing().empty());
  click(610, 10);
  m->clock().stepTicks(5);
  click(568, 10);
  EXPECT_EQ(PLAYING.load(), 0);
  EXPECT_EQ(m->pit().divisor(), 65536u);
}

TEST_F(Playback, ABlocksTitleBarPlaysTheBlockAndRedrawsNothing) {
  e.Mark[2] = 300, e.Mark[3] = 310;
  m->callLog().take();
  press(250, 10);
  pass();
  EXPECT_EQ(flags(), "----");
  EXPECT_TRUE(drawing().empty());
  EXPECT_EQ(PLAYING.load(), 1);
  EXPECT_EQ(playOffset(), 300u);
  m->clock().stepTicks(10 * 8);
  EXPECT_EQ(PLAYING.load(), 0);
  EXPECT_EQ(playOffset(), 309u);
}

TEST_F(Playback, EditsDuringPlaybackAreHeardAsTheyHappen) {
  // The player runs on a thread of its own while the editor reverses and
  // copies a block under it, pass after pass.
  e.Mark[2] = 100, e.Mark[3] = 600, e.Mark[4] = 1500;
  e.Mark[1] = Play_Len;
  click(610, 10);
  ASSERT_EQ(PLAYING.load(), 1);
  std::atomic<bool> done{false};
  std::thread timer([&] {
    while (!done) m->clock().advance(72 * 50);
  });
  for (int i = 0; i < 30; ++i) {
    click(220, 60);                   // Reverse
    if (i % 10 == 0) click(220, 45);  // Copy, while there is room
  }
  done = true;
  timer.join();
  EXPECT_GT(BYTES_PLAYED.load(), 0u);
  for (int32_t mark : e.Mark) EXPECT_LE(mark, Play_Len);
  // Played to the end, the player stops by itself.
  while (PLAYING != 0) m->clock().stepTicks(1000);
  EXPECT_EQ(m->pit().divisor(), 65536u);
}

}  // namespace
