// Streaming a voice file through a ring with PVOICE_START's file mode and
// PVOICE_CATCHUP, on the test clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "digitize/vpmod.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace malvix;
using namespace malvix::vpmod;
using ::testing::ElementsAre;
using testing_support::TempDir;

struct Streaming : ::testing::Test {
  TempDir dir;
  std::unique_ptr<pc::Machine> m;
  std::vector<uint8_t> file;
  FarPtr ring;
  uint32_t ringSize = 0;
  int16_t handle = -1;
  std::vector<uint16_t> reads;  // the size of every DOS read
  std::vector<std::pair<uint64_t, bool>> edges;

  void boot(std::size_t fileBytes, uint32_t ringBytes) {
    file = TempDir::pattern(fileBytes, 0x11);
    dir.write("STREAM.VOI", file);
    m.reset();
    pc::MachineConfig c;
    c.driveC = dir.str();
    c.err = [](std::string_view) {};
    m = std::make_unique<pc::Machine>(c);
    Reset_Program();
    ASSERT_EQ(PVOICE_INIT(), 0);
    ringSize = ringBytes;
    ring = farmalloc(ringSize);
    ASSERT_NE(ring, FarPtr{});
    handle = _open("STREAM.VOI", O_RDONLY | O_BINARY);
    ASSERT_GE(handle, 5);
    reads.clear();
    m->dos().setReadFault([this](uint16_t n) -> std::optional<int> {
      reads.push_back(n);
      return std::nullopt;
    });
    m->speaker().setSink([this](uint64_t clock, bool high) { edges.emplace_back(clock, high); });
  }
  int16_t start(uint32_t limit, uint32_t from = 0) {
    return PVOICE_START(ring, ringSize, 1, static_cast<uint16_t>(handle), limit, from);
  }
  uint32_t offsetOf(uint32_t p) const {
    const uint32_t s = RING_START;
    return ((p >> 16) - (s >> 16)) * 16 + (p & 0xFFFF) - (s & 0xFFFF);
  }
  uint16_t statusWord() {
    const FarPtr area = farmalloc(8);
    const uint16_t w = PVOICE_STATUS(area, FarPtr{static_cast<uint16_t>(area.off + 4), area.seg});
    farfree(area);
    return w;
  }
  void playOut() {
    while (PLAYING != 0) m->clock().stepTicks(64);
  }
};

TEST_F(Streaming, AStreamThatFitsIsReadInOneChunkAndEndsAfterItsLastByte) {
  boot(3000, 10000);
  ASSERT_EQ(start(3000), 0);
  EXPECT_THAT(reads, ElementsAre(3000));
  EXPECT_EQ(statusWord(), 3);  // playing, refill pending
  EXPECT_EQ(STOP_PTR.load(), 0u);
  EXPECT_EQ(PVOICE_CATCHUP(), 0);  // finds nothing remaining: fixes the end
  EXPECT_EQ(REFILL_PENDING.load(), 0);
  EXPECT_EQ(offsetOf(STOP_PTR), 3000u);
  EXPECT_EQ(statusWord(), 1);
  EXPECT_THAT(reads, ElementsAre(3000));
  playOut();
  EXPECT_EQ(offsetOf(PLAY_PTR), 2999u);
  EXPECT_EQ(BYTES_PLAYED.load(), 2999u);
  EXPECT_EQ(statusWord(), 0);
}

TEST_F(Streaming, AStreamAsLongAsTheRingPlaysTheRingOnce) {
  boot(9000, 9000);
  ASSERT_EQ(start(9000), 0);
  EXPECT_EQ(FILL_PTR.load(), RING_START.load());  // wrapped
  EXPECT_EQ(PVOICE_CATCHUP(), 0);
  EXPECT_EQ(STOP_PTR.load(), RING_START.load());
  const uint64_t before = m->clock().ticks();
  playOut();
  EXPECT_EQ(BYTES_PLAYED.load(), 8999u);
  EXPECT_GE(m->clock().ticks() - before, 9000u * 8 - 8);
  EXPECT_LE(m->clock().ticks() - before, 9000u * 8 + 64);
}

TEST_F(Streaming, SmallRings) {
  struct Case {
    uint32_t ring, stream;
    int16_t code;
  };
  for (const Case c : {Case{8191, 8192, 2}, Case{8191, 100000, 2}, Case{8191, 8191, 0},
                       Case{8191, 10, 0}, Case{8192, 100000, 0}}) {
    SCOPED_TRACE(testing::Message() << c.ring << " " << c.stream);
    boot(c.stream, c.ring);
    EXPECT_EQ(start(c.stream), c.code);
    EXPECT_EQ(PLAYING.load(), c.code == 0 ? 1 : 0);
    PVOICE_STOP();
  }
}

TEST_F(Streaming, ChunksStayWithinTheOffsetRangeAndAvoidTheLargestCounts) {
  struct Case {
    uint32_t start;  // the offset word of FILL_PTR: the ring is normalised
    uint16_t chunk;
  };
  for (const Case c : {Case{0, 65024}, Case{1, 65024}, Case{2, 65534}, Case{3, 65533}}) {
    SCOPED_TRACE(c.start);
    boot(200000, 100000);
    ASSERT_EQ(RING_START.load() & 0xFFFF, 0u);
    ASSERT_EQ(start(200000, c.start), 0);
    EXPECT_THAT(reads, ElementsAre(c.chunk));
    EXPECT_EQ(BYTES_READ.load(), c.chunk);
    PVOICE_STOP();
  }
}

TEST_F(Streaming, TheRingIsFilledToItsEndThenFromItsStartUpToThePlayer) {
  boot(300000, 100000);
  ASSERT_EQ(start(300000), 0);
  EXPECT_EQ(PVOICE_CATCHUP(), 0);  // to the end of the 64 KiB range
  EXPECT_EQ(PVOICE_CATCHUP(), 0);  // to the end of the ring: FILL_PTR wraps
  EXPECT_EQ(FILL_PTR.load(), RING_START.load());
  const uint32_t player = offsetOf(PLAY_PTR);
  EXPECT_EQ(PVOICE_CATCHUP(), 0);  // from the start up to where the player stood
  EXPECT_THAT(reads, ElementsAre(65024, 512, 100000 - 65536, player));
  EXPECT_EQ(offsetOf(FILL_PTR), player);
}

TEST_F(Streaming, AFullRingAfterTheFirstChunkIsNotMistakenForAnEmptyOne) {
  boot(20000, 9000);
  ASSERT_EQ(start(20000), 0);
  EXPECT_EQ(FILL_PTR.load(), PLAY_PTR.load());  // full: 9,000 unplayed bytes
  EXPECT_EQ(PVOICE_CATCHUP(), 0);
  EXPECT_THAT(reads, ElementsAre(9000));  // nothing read over unplayed bytes
  EXPECT_EQ(offsetOf(PLAY_PTR), 1u);      // it waited for the player to move on
  EXPECT_EQ(PVOICE_CATCHUP(), 0);
  EXPECT_THAT(reads, ElementsAre(9000, 1));  // now the played byte is free
}

TEST_F(Streaming, AFailedOrShortReadLeavesTheAccountingAlone) {
  // One byte short, or a DOS error.
  for (const int fault : {-1, -5}) {
    SCOPED_TRACE(fault);
    boot(100000, 20000);
    ASSERT_EQ(start(100000), 0);
    m->clock().stepTicks(80);  // the player leaves room behind it
    const uint32_t read = BYTES_READ, fill = FILL_PTR;
    m->dos().setReadFault(
        [fault](uint16_t n) -> std::optional<int> { return fault == -1 ? n - 1 : fault; });
    EXPECT_EQ(PVOICE_CATCHUP(), 1);
    EXPECT_EQ(BYTES_READ.load(), read);
    EXPECT_EQ(FILL_PTR.load(), fill);
    EXPECT_EQ(REFILL_PENDING.load(), 1);
    EXPECT_EQ(PLAYING.load(), 1);  // the driver does not stop by itself
    PVOICE_STOP();
    EXPECT_EQ(statusWord(), 0);
    EXPECT_EQ(PVOICE_CATCHUP(), 0);  // after a stop nothing is read
  }
  // The first read failing: code 3, nothing plays.
  boot(100000, 20000);
  m->dos().setReadFault([](uint16_t) -> std::optional<int> { return 10; });
  EXPECT_EQ(start(100000), 3);
  EXPECT_EQ(PLAYING.load(), 0);
  EXPECT_EQ(m->pit().divisor(), 65536u);
}

TEST_F(Streaming, CatchupReadsNothingInMemoryModeOrAfterTheEnd) {
  boot(1000, 2000);
  ASSERT_EQ(PVOICE_START(ring, ringSize, 0, 0, 10, 0), 0);
  EXPECT_EQ(PVOICE_CATCHUP(), 0);
  EXPECT_TRUE(reads.empty());
  PVOICE_STOP();
  ASSERT_EQ(start(1000), 0);
  EXPECT_EQ(PVOICE_CATCHUP(), 0);  // fixes the end
  reads.clear();
  EXPECT_EQ(PVOICE_CATCHUP(), 0);
  EXPECT_TRUE(reads.empty());
}

TEST_F(Streaming, EveryBitOfALongFilePlaysInOrder) {
  // A file four and a half times the ring, refilled on time by a caller
  // that does nothing else.
  boot(45000, 10000);
  ASSERT_EQ(start(45000), 0);
  const uint64_t firstTick = m->pit().nextTick();
  int calls = 0;
  while (statusWord() & 2) {
    ASSERT_EQ(PVOICE_CATCHUP(), 0);
    ++calls;
  }
  playOut();
  EXPECT_GT(calls, 5);
  // The line at each tick, rebuilt from the edges, against the file's bits.
  std::size_t e = 0;
  bool line = false;
  for (std::size_t k = 0; k < file.size() * 8; ++k) {
    const uint64_t t = firstTick + 72 * k;
    while (e < edges.size() && edges[e].first <= t) line = edges[e++].second;
    const bool bit = (file[k / 8] << (k % 8)) & 0x80;
    ASSERT_EQ(line, bit) << "sample " << k;
  }
  EXPECT_EQ(BYTES_PLAYED.load(), 44999u);
}

TEST_F(Streaming, ACallerThatIsLateLetsThePlayerCircleTheRing) {
  boot(100000, 8192);
  ASSERT_EQ(start(100000), 0);
  m->clock().stepTicks(8192 * 8 * 2 + 8 * 5);  // two laps and five bytes, no refill
  EXPECT_EQ(PLAYING.load(), 1);
  EXPECT_EQ(BYTES_PLAYED.load(), 8192u * 2 + 5);
  EXPECT_EQ(offsetOf(PLAY_PTR), 5u);
  EXPECT_EQ(BYTES_READ.load(), 8192u);
}

}  // namespace

namespace {

// A read that fails at each chunk in turn: the first makes PVOICE_START
// answer 3, any later one makes PVOICE_CATCHUP answer 1 with the ring's
// accounting unchanged, and the caller's stop puts the timer back.
TEST_F(Streaming, AReadFailingAtEachChunkInTurn) {
  for (int failing = 1; failing <= 5; ++failing) {
    SCOPED_TRACE(failing);
    boot(45000, 10000);
    int calls = 0;
    m->dos().setReadFault([&](uint16_t) -> std::optional<int> {
      return ++calls == failing ? std::optional<int>(-5) : std::nullopt;
    });
    const int16_t code = start(45000);
    if (failing == 1) {
      EXPECT_EQ(code, 3);
      EXPECT_EQ(PLAYING.load(), 0);
      continue;
    }
    ASSERT_EQ(code, 0);
    int16_t result = 0;
    uint32_t readBefore = 0;
    while (result == 0 && (statusWord() & 2) != 0) {
      readBefore = BYTES_READ;
      result = PVOICE_CATCHUP();
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, failing);
    EXPECT_EQ(BYTES_READ.load(), readBefore);
    EXPECT_EQ(PLAYING.load(), 1);
    PVOICE_STOP();
    EXPECT_EQ(m->pit().divisor(), 65536u);
    EXPECT_EQ(statusWord(), 0);
  }
}

}  // namespace

namespace {

// A start far past the buffer is refused however far it lies, and a refused
// start leaves nothing for PVOICE_CATCHUP to read.
TEST_F(Streaming, RefusedStartsLeaveNothingToRead) {
  boot(30000, 764);
  EXPECT_EQ(PVOICE_START(ring, 764, 0, 0, 764, 0x100000), 5);
  EXPECT_EQ(PVOICE_START(ring, 764, 1, static_cast<uint16_t>(handle), 100, 0xE0000), 5);
  EXPECT_EQ(PLAYING.load(), 0);
  EXPECT_TRUE(reads.empty());

  EXPECT_EQ(PVOICE_START(ring, 100, 1, static_cast<uint16_t>(handle), 200, 0), 2);
  EXPECT_EQ(REFILL_PENDING.load(), 0);
  EXPECT_EQ(PVOICE_START(ring, 10, 0, 0, 0, 50), 5);
  EXPECT_EQ(PVOICE_CATCHUP(), 0);
  EXPECT_TRUE(reads.empty());
  EXPECT_EQ(statusWord(), 0);
}

}  // namespace
