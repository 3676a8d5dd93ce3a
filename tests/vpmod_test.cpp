// The timer-driven speaker player, on the test clock: every tick is stepped
// by hand and the speaker line read after it.
#include "digitize/vpmod.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"

namespace {

using namespace malvix;
using namespace malvix::vpmod;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Every test starts from SetUp's five-byte buffer on a fresh machine, and a test may call boot
// again to swap in another machine and buffer.
struct Player : ::testing::Test {
  std::unique_ptr<pc::Machine> m;
  FarPtr buffer;
  uint32_t size = 0;
  FarPtr statusArea;

  void boot(const std::vector<uint8_t>& bytes, bool cpu8086 = false) {
    // The old machine is destroyed before the new one is built, so two never exist at once.
    m.reset();
    pc::MachineConfig c;
    c.cpu8086 = cpu8086;
    c.err = [](std::string_view) {};
    m = std::make_unique<pc::Machine>(c);
    Reset_Program();
    size = static_cast<uint32_t>(bytes.size());
    buffer = farmalloc(size);
    HugePtr b(buffer);
    for (uint32_t i = 0; i < size; ++i) b[static_cast<int32_t>(i)] = bytes[i];
    // Eight bytes hold two little-endian 32-bit values that status() reads back: the played count
    // at offset 0 and the position at offset 4.
    statusArea = farmalloc(8);
  }
  // Each byte has its own bit pattern: 0xA5 alternates, 0x0F is four zeros then four ones, 0xFF
  // and 0x00 are constant, and 0x81 is set only at its ends.
  void SetUp() override { boot({0xA5, 0x0F, 0xFF, 0x00, 0x81}); }

  // limit and from are byte indices into the buffer, and size is its full length.
  int16_t start(uint32_t limit, uint32_t from) {
    return PVOICE_START(buffer, size, 0, 0, limit, from);
  }
  // The speaker line after each of `n` ticks.
  std::vector<int> ticks(int n) {
    std::vector<int> line;
    for (int i = 0; i < n; ++i) {
      m->clock().stepTicks(1);
      line.push_back(m->speaker().line() ? 1 : 0);
    }
    return line;
  }
  // Ticks until the player stops; the number of ticks it played.
  int playToEnd(int limit = 1'000'000) {
    int n = 0;
    // The count includes the tick on which PLAYING dropped, so one byte gives 8; the limit ends a
    // player that never stops instead of hanging the test.
    while (PLAYING != 0 && n < limit) {
      m->clock().stepTicks(1);
      ++n;
    }
    return n;
  }
  struct Status {
    uint16_t word;
    uint32_t played, position;
  };
  Status status() {
    // The position pointer shares the area's segment, four bytes past its start.
    FarPtr position{static_cast<uint16_t>(statusArea.off + 4), statusArea.seg};
    const uint16_t w = PVOICE_STATUS(statusArea, position);
    auto read = [&](int at) {
      uint32_t v = 0;
      // Bytes are taken from the highest address down and shifted in, so 01 02 03 04 in memory
      // reads as 0x04030201.
      for (int i = 3; i >= 0; --i)
        v = (v << 8) |
            m->memory().read(pc::linearAddress(statusArea) + static_cast<uint32_t>(at + i));
      return v;
    };
    return Status{w, read(0), read(4)};
  }
};

TEST_F(Player, InstallsAndRemovesItsHooksOnce) {
  const FarPtr biosTimer = m->cpu().vector(0x08);
  EXPECT_EQ(PVOICE_INIT(), 0);
  EXPECT_NE(m->cpu().vector(0x08), biosTimer);
  EXPECT_EQ(m->cpu().vector(0x08), pc::interrupt_address(TIMER_HANDLER));
  EXPECT_EQ(m->cpu().vector(0x23), pc::interrupt_address(PVOICE_CBREAK));
  // The saved vector is packed with the segment in the high half and the offset in the low half.
  EXPECT_EQ(OLD_INT8.load(), (uint32_t{biosTimer.seg} << 16) | biosTimer.off);
  EXPECT_EQ(PVOICE_INIT(), 1);
  EXPECT_EQ(PVOICE_CLEANUP(), 0);
  EXPECT_EQ(m->cpu().vector(0x08), biosTimer);
  EXPECT_EQ(m->cpu().vector(0x23), pc::interrupt_address(PVOICE_CBREAK));  // left as it is
  EXPECT_EQ(PVOICE_CLEANUP(), 1);
  // A divisor of 65536 is the PIT's reload value 0, the normal rate.
  EXPECT_EQ(m->pit().divisor(), 65536u);
}

TEST_F(Player, RefusesAnOlderProcessor) {
  boot({1, 2, 3}, /*cpu8086=*/true);
  const FarPtr before = m->cpu().vector(0x08);
  // Code 2 means refused: the timer vector stays as it was and nothing is marked installed.
  EXPECT_EQ(PVOICE_INIT(), 2);
  EXPECT_EQ(m->cpu().vector(0x08), before);
  EXPECT_EQ(INSTALLED.load(), 0);
}

TEST_F(Player, StartCodesInTheirOrder) {
  ASSERT_EQ(PVOICE_INIT(), 0);
  struct Case {
    const char* what;
    uint32_t limit, start;
    int16_t code;
  };
  // A start at or past the size gives 5 whatever the limit is; a limit past the size gives 1,
  // while a limit equal to the size is accepted, as the start(5, 0) below shows.
  const Case cases[] = {
      {"start at the size", 1, 5, 5},
      {"start beyond", 1, 9, 5},
      {"start beyond and limit beyond: start is tested first", 9, 9, 5},
      {"limit beyond the buffer", 6, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start(c.limit, c.start), c.code) << c.what;
    EXPECT_EQ(PLAYING.load(), 0) << c.what;
    EXPECT_EQ(m->pit().divisor(), 65536u) << c.what;  // the timer untouched
  }
  ASSERT_EQ(start(5, 0), 0);
  const uint32_t playing = PLAY_PTR;
  ticks(3);
  // The refused start must not touch the byte pointer or the bit position of the sound already
  // playing.
  EXPECT_EQ(start(2, 1), 4);  // already playing: nothing changes
  EXPECT_EQ(PLAY_PTR.load(), playing);
  EXPECT_EQ(BIT_INDEX.load(), 3);
}

TEST_F(Player, TheTimerIsProgrammedForTheSampleRateAndBack) {
  ASSERT_EQ(PVOICE_INIT(), 0);
  m->callLog().enable(true);
  ASSERT_EQ(start(2, 0), 0);
  EXPECT_EQ(m->pit().divisor(), 72u);
  EXPECT_EQ(m->pit().mode(), 2);
  playToEnd();
  PVOICE_STOP();
  // 0x34 selects channel 0 with the low byte then the high byte, in mode 2. 0x48, 0x00 loads 72,
  // and 0x00, 0x00 loads 65536: once when playback ends and again at PVOICE_STOP.
  EXPECT_THAT(m->callLog().take(),
              ElementsAre("outportb(0x43,0x34)", "outportb(0x40,0x48)", "outportb(0x40,0x00)",
                          "outportb(0x43,0x34)", "outportb(0x40,0x00)", "outportb(0x40,0x00)",
                          "outportb(0x43,0x34)", "outportb(0x40,0x00)", "outportb(0x40,0x00)"));
  EXPECT_EQ(m->pit().divisor(), 65536u);
  EXPECT_EQ(m->pit().mode(), 2);  // the rate generator, not the square wave
}

TEST_F(Player, OneByteIsEightSamplesMostSignificantFirst) {
  ASSERT_EQ(PVOICE_INIT(), 0);
  ASSERT_EQ(start(1, 0), 0);
  // 0xA5 = 1010 0101.
  EXPECT_THAT(ticks(8), ElementsAre(1, 0, 1, 0, 0, 1, 0, 1));
  EXPECT_EQ(PLAYING.load(), 0);
  const Status s = status();
  EXPECT_EQ(s.word, 0);
  EXPECT_EQ(s.played, 0u);
  EXPECT_EQ(s.position, 0u);
  // The line keeps the last sample: the final bit of 0xA5 is 1.
  EXPECT_TRUE(m->speaker().line());  // bit 0 of byte 0 stays on the line
  EXPECT_THAT(ticks(3), ElementsAre(1, 1, 1));
}

TEST_F(Player, RangesAndTheRing) {
  ASSERT_EQ(PVOICE_INIT(), 0);
  struct Case {
    const char* what;
    uint32_t limit, start;
    int bytes;          // how many bytes play
    uint32_t lastByte;  // where the position stays
  };
  // The ring wraps past the buffer's end: start 3 with limit 1 plays bytes 3, 4 and 0, and start 2
  // with limit 2 plays 2, 3, 4, 0 and 1. played reads one less than the number of bytes played.
  const Case cases[] = {
      {"a stretch in the middle", 4, 1, 3, 3},
      {"up to the end of the buffer", 5, 2, 3, 4},
      {"start equals limit: one full lap", 2, 2, 5, 1},
      {"start after limit: round the end", 1, 3, 3, 0},
      {"start 0, limit 0: the whole buffer", 0, 0, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(start(c.limit, c.start), 0);
    EXPECT_EQ(playToEnd(), 8 * c.bytes);
    const Status s = status();
    EXPECT_EQ(s.played, static_cast<uint32_t>(c.bytes - 1));
    EXPECT_EQ(s.position, c.lastByte);
    EXPECT_EQ(s.word, 0);
  }
}

TEST_F(Player, SamplesOfSeveralBytesInOrder) {
  ASSERT_EQ(PVOICE_INIT(), 0);
  ASSERT_EQ(start(3, 1), 0);  // 0x0F, 0xFF
  // Start 1 with limit 3 plays 0x0F and then 0xFF, each most significant bit first.
  EXPECT_THAT(ticks(16), ElementsAreArray({0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(PLAYING.load(), 0);  // byte 3 is the limit: not played
  EXPECT_THAT(ticks(8), ElementsAreArray({1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(Player, StopMidByteAndStartAgainAtBitSeven) {
  ASSERT_EQ(PVOICE_INIT(), 0);
  ASSERT_EQ(start(5, 4), 0);  // 0x81
  // 0x81 is 1000 0001, so three ticks give 1, 0, 0 and the line holds 0 after the stop.
  EXPECT_THAT(ticks(3), ElementsAre(1, 0, 0));
  PVOICE_STOP();
  EXPECT_EQ(PLAYING.load(), 0);
  EXPECT_THAT(ticks(2), ElementsAre(0, 0));  // no further sample
  EXPECT_EQ(m->pit().divisor(), 65536u);
  ASSERT_EQ(start(5, 4), 0);
  // The second start replays the whole byte, not the five bits left over.
  EXPECT_THAT(ticks(8), ElementsAre(1, 0, 0, 0, 0, 0, 0, 1));
  // Stop and clean-up while idle set the normal rate anyway.
  PVOICE_STOP();
  EXPECT_EQ(PVOICE_CLEANUP(), 0);
  EXPECT_EQ(m->pit().divisor(), 65536u);
}

TEST_F(Player, TheOtherBitsOfPortBAreKept) {
  ASSERT_EQ(PVOICE_INIT(), 0);
  m->cpu().outportb(0x61, 0xF1);  // timer 2 gate on, high bits set
  ASSERT_EQ(start(1, 0), 0);
  ticks(1);
  // On port 0x61, bit 0 is the timer 2 gate and bit 1 the speaker data. The first bit of 0xA5
  // turns 0xF1 into 0xF2, and the next bit, 0, gives 0xF0.
  EXPECT_EQ(m->speaker().read(), 0xF2);  // gate cleared, data 1, the rest kept
  ticks(1);
  EXPECT_EQ(m->speaker().read(), 0xF0);
}

TEST_F(Player, TheSystemClockKeepsTicking) {
  ASSERT_EQ(PVOICE_INIT(), 0);
  // Idle: every normal tick reaches the BIOS.
  const uint32_t t0 = m->bios().tickCount();
  // One BIOS tick per 65536 input counts while idle.
  m->clock().advance(65536 * 5);
  EXPECT_EQ(m->bios().tickCount(), t0 + 5);
  // Playing: one system tick per 910 fast ticks, the others acknowledged by
  // the player itself.
  boot(std::vector<uint8_t>(4000, 0x55));
  ASSERT_EQ(PVOICE_INIT(), 0);
  ASSERT_EQ(start(0, 0), 0);
  const uint32_t t1 = m->bios().tickCount();
  const uint64_t eoi = m->pic().endOfInterrupts();
  ticks(909);
  EXPECT_EQ(m->bios().tickCount(), t1);
  // 910 fast ticks of 72 counts are 65520 input counts, close to one normal tick. The player
  // acknowledges the 909 ticks it keeps, and the chained tick is acknowledged by the BIOS, so
  // there is one acknowledgement per tick overall.
  EXPECT_EQ(m->pic().endOfInterrupts(), eoi + 909);
  ticks(1);
  EXPECT_EQ(m->bios().tickCount(), t1 + 1);
  ticks(910 * 3);
  EXPECT_EQ(m->bios().tickCount(), t1 + 4);
  EXPECT_EQ(m->pic().endOfInterrupts(), eoi + 910 * 4);
  // 16,571.97 ticks a second of virtual time.
  const uint64_t before = m->clock().ticks();
  m->clock().advance(pc::kPitInputHz);
  EXPECT_EQ(m->clock().ticks() - before, pc::kPitInputHz / 72);
}

TEST_F(Player, CtrlBreakRestoresTheTimerAndTheVector) {
  const FarPtr biosTimer = m->cpu().vector(0x08);
  ASSERT_EQ(PVOICE_INIT(), 0);
  ASSERT_EQ(start(5, 0), 0);
  ticks(3);
  // run returns the program's exit status. The break is noticed inside the DOS call (function
  // 0x30), so control must never come back past intr.
  const int status = m->run([] {
    pc::machine().input().requestBreak();
    pc::REGPACK r;
    r.r_ax = 0x3000;
    pc::intr(0x21, &r);  // DOS notices the break
    FAIL() << "the program went on";
  });
  EXPECT_EQ(status, pc::kControlBreakStatus);
  // The break handler leaves nothing running: playback off, hooks uninstalled, divisor back to
  // 65536 and vector 8 back to the BIOS handler.
  EXPECT_EQ(PLAYING.load(), 0);
  EXPECT_EQ(INSTALLED.load(), 0);
  EXPECT_EQ(m->pit().divisor(), 65536u);
  EXPECT_EQ(m->cpu().vector(0x08), biosTimer);
}

}  // namespace
