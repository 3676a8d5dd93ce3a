// The virtual PC's memory, far heap, processor and runtime.
#include "platform/machine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/api/alloc.hpp"
#include "platform/api/dos.hpp"
#include "platform/api/stdlib.hpp"

namespace {

pc::MachineConfig quiet(std::string* err = nullptr) {
  pc::MachineConfig c;
  c.err = [err](std::string_view t) {
    if (err) err->append(t);
  };
  c.out = [](std::string_view) {};
  return c;
}

TEST(HugePointer, StaysNormalisedAcrossSegments) {
  pc::Machine m(quiet());
  const pc::HugePtr p(pc::MK_FP(0x1234, 0xFFF0));
  EXPECT_EQ(p.seg(), 0x2233);
  EXPECT_EQ(p.off(), 0x0);
  const pc::HugePtr q = p + 0x10015;
  EXPECT_EQ(q.seg(), 0x3234);
  EXPECT_EQ(q.off(), 0x5);
  EXPECT_EQ(q - p, 0x10015);
  // A byte written through one form of the address reads back through another.
  q[0] = 0xAB;
  EXPECT_EQ(m.memory().read(pc::linearAddress(pc::MK_FP(0x3000, 0x2345))), 0xAB);
  // Copying one byte of memory to another copies its value.
  p[3] = q[0];
  EXPECT_EQ(static_cast<uint8_t>(p[3]), 0xAB);
}

// The bulk copies give exactly the bytes a loop copying one byte at a time
// in the same order gives, whatever the overlap, and across the end of the
// address space; the reversal matches a loop reversing bits one by one.
TEST(Memory, BulkCopiesAndReversalsAreTheLoopsTheyStandFor) {
  struct Case {
    uint32_t to, from, count;
    bool lowestFirst;
  };
  constexpr uint32_t kTop = pc::Memory::kSize;
  const Case cases[] = {
      {1000, 5000, 300, true},     {5000, 1000, 300, false},     {1000, 1100, 300, true},
      {1100, 1000, 300, false},    {1100, 1000, 300, true},      {1000, 1100, 300, false},
      {1000, 1001, 300, true},     {1001, 1000, 300, true},      {2000, 2000, 64, true},
      {kTop - 10, 3000, 40, true}, {3000, kTop - 10, 40, false}, {7, 7 + 65536, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.to << " <- " << c.from << " x" << c.count
                                      << (c.lowestFirst ? " lowest first" : " highest first"));
    pc::Memory bulk, m;
    for (pc::Memory* memory : {&bulk, &m}) {
      for (uint32_t a = 0; a < 8000; ++a) memory->write(a, static_cast<uint8_t>(a * 7 + 3));
      for (uint32_t a = kTop - 64; a < kTop; ++a) memory->write(a, static_cast<uint8_t>(a));
    }
    bulk.copy(c.to, c.from, c.count, c.lowestFirst);
    if (c.lowestFirst) {
      for (uint32_t i = 0; i < c.count; ++i) m.write(c.to + i, m.read(c.from + i));
    } else {
      for (uint32_t i = c.count; i-- > 0;) m.write(c.to + i, m.read(c.from + i));
    }
    for (uint32_t a = 0; a < pc::Memory::kSize; ++a) {
      ASSERT_EQ(bulk.read(a), m.read(a)) << "byte " << a;
    }
  }
  // Reversed, with bits reversed: 0x01 0x80 0xC5 becomes 0xA3 0x01 0x80.
  pc::Memory m;
  const uint8_t in[] = {0x01, 0x80, 0xC5};
  for (uint32_t i = 0; i < 3; ++i) m.write(100 + i, in[i]);
  m.reverseBits(200, 100, 3);
  EXPECT_EQ(m.read(200), 0xA3);
  EXPECT_EQ(m.read(201), 0x01);
  EXPECT_EQ(m.read(202), 0x80);
  // Across the end: the last two land where the address space wraps to.
  m.reverseBits(kTop - 1, 100, 3);
  EXPECT_EQ(m.read(kTop - 1), 0xA3);
  EXPECT_EQ(m.read(kTop & 0xFFFFF), 0x01);
  EXPECT_EQ(m.read((kTop + 1) & 0xFFFFF), 0x80);
}

TEST(FarHeap, StartsNearHalfAMegabyteOnA640KMachine) {
  pc::Machine m(quiet());
  EXPECT_EQ(pc::farcoreleft(), 655360u - 0x25F00u - 16u);
  EXPECT_GT(pc::farcoreleft(), 490000u);
  EXPECT_LT(pc::farcoreleft(), 510000u);
}

TEST(FarHeap, CoreLeftIsTheLargestBlockOneAllocationCanObtain) {
  pc::Machine m(quiet());
  const pc::FarPtr a = pc::farmalloc(1000);
  ASSERT_NE(a, pc::FarPtr{});
  EXPECT_EQ(a.off, 0);  // normalised
  const uint32_t left = pc::farcoreleft();
  EXPECT_EQ(pc::farmalloc(left + 1), pc::FarPtr{});
  const pc::FarPtr b = pc::farmalloc(left);
  ASSERT_NE(b, pc::FarPtr{});
  EXPECT_EQ(pc::farcoreleft(), 0u);
  pc::farfree(a);
  pc::farfree(b);
  EXPECT_EQ(pc::farcoreleft(), 655360u - 0x25F00u - 16u);  // merged back into one run
}

TEST(FarHeap, ZeroBytesAndImpossibleRequestsYieldNull) {
  pc::Machine m(quiet());
  EXPECT_EQ(pc::farmalloc(0), pc::FarPtr{});
  EXPECT_EQ(pc::farmalloc(0xFFFFFFFFu), pc::FarPtr{});
  EXPECT_EQ(m.heap().blocksInUse(), 0u);
}

TEST(FarHeap, FreedHoleIsReusedAndBlocksDoNotOverlap) {
  pc::Machine m(quiet());
  const pc::FarPtr a = pc::farmalloc(100);
  const pc::FarPtr b = pc::farmalloc(100);
  EXPECT_GE(pc::linearAddress(b), pc::linearAddress(a) + 100);
  pc::farfree(a);
  EXPECT_EQ(pc::farmalloc(50), a);
}

TEST(FarHeap, SmallerMachineHasLessAndATinyOneNone) {
  struct Case {
    int kb;
    uint32_t expected;
  };
  for (const Case c : {Case{256, 262144u - 0x25F00u - 16u}, Case{100, 0u}}) {
    auto cfg = quiet();
    cfg.memoryKb = c.kb;
    pc::Machine m(cfg);
    EXPECT_EQ(pc::farcoreleft(), c.expected) << c.kb << " KiB";
  }
}

TEST(Cpu, VectorsLiveInLowMemoryAndRoutinesAreReachedThroughThem) {
  pc::Machine m(quiet());
  int calls = 0;
  const pc::FarPtr at = m.cpu().registerRoutine("test", [&](pc::REGPACK& r) {
    ++calls;
    r.r_ax = 0x1234;
  });
  EXPECT_EQ(at.seg, pc::Cpu::kRomSegment);
  m.cpu().setVector(0x60, at);
  EXPECT_EQ(m.memory().readWord(0x60 * 4), at.off);
  EXPECT_EQ(m.memory().readWord(0x60 * 4 + 2), at.seg);
  pc::REGPACK r;
  pc::intr(0x60, &r);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.r_ax, 0x1234);
}

TEST(Cpu, AnEmptyVectorStopsTheMachine) {
  std::string err;
  pc::Machine m(quiet(&err));
  const int status = m.run([] {
    pc::REGPACK r;
    pc::intr(0x66, &r);
  });
  EXPECT_EQ(status, pc::kMachineFaultStatus);
  EXPECT_NE(err.find("INT 66h through an empty interrupt vector"), std::string::npos) << err;
}

TEST(Cpu, DosGetsAndSetsVectors) {
  pc::Machine m(quiet());
  pc::REGPACK r;
  r.r_ax = 0x2561;
  r.r_ds = 0x1111;
  r.r_dx = 0x2222;
  pc::intr(0x21, &r);
  EXPECT_EQ(m.cpu().vector(0x61), pc::MK_FP(0x1111, 0x2222));
  pc::REGPACK q;
  q.r_ax = 0x3561;
  pc::intr(0x21, &q);
  EXPECT_EQ(q.r_es, 0x1111);
  EXPECT_EQ(q.r_bx, 0x2222);
}

// Whether a timer tick could take the CPU lock now: asked from another
// thread, as the time thread asks.
bool lockFreeForATick(pc::Machine& m) {
  return std::async(std::launch::async,
                    [&m] {
                      if (!m.cpu().lock().try_lock()) return false;
                      m.cpu().lock().unlock();
                      return true;
                    })
      .get();
}

TEST(Cpu, InterruptFlagFollowsDisableEnableAndSavedFlags) {
  pc::Machine m(quiet());
  EXPECT_TRUE(m.cpu().interruptsEnabled());
  const uint16_t saved = m.cpu().flags();
  pc::disable();
  EXPECT_FALSE(m.cpu().interruptsEnabled());
  EXPECT_FALSE(lockFreeForATick(m));  // an interrupt would have to wait
  m.cpu().setFlags(saved);
  EXPECT_TRUE(m.cpu().interruptsEnabled());
  EXPECT_TRUE(lockFreeForATick(m));
}

// Every way the program can leave while it has interrupts disabled: the
// CPU lock it held is let go, so the timer's ticks go on.
TEST(Cpu, TheProgramLeavingWithInterruptsDisabledLetsTheTimeGoOn) {
  struct WayOut {
    const char* name;
    void (*body)();
    int status;  // -1: the entry throws past run()
  };
  const WayOut cases[] = {
      {"exit", [] { pc::exit(5); }, 5},
      {"abort", [] { pc::abort(); }, 3},
      {"returning from the entry", [] {}, 0},
      {"a fault of the machine",
       [] {
         pc::REGPACK r;
         pc::intr(0x66, &r);
       },
       pc::kMachineFaultStatus},
      {"an exception", [] { throw std::runtime_error("out of the program"); }, -1},
  };
  for (const WayOut& c : cases) {
    pc::Machine m(quiet());
    const auto entry = [&c] {
      pc::disable();
      c.body();
    };
    if (c.status < 0) {
      EXPECT_THROW(m.run(entry), std::runtime_error) << c.name;
    } else {
      EXPECT_EQ(m.run(entry), c.status) << c.name;
    }
    EXPECT_TRUE(m.cpu().interruptsEnabled()) << c.name;
    EXPECT_TRUE(lockFreeForATick(m)) << c.name << ": a tick would wait forever";
  }
}

// Exit handlers record their order here.
std::string order;
void first() {
  order += "1";
}
void second() {
  order += "2";
}
void callsExit() {
  order += "x";
  pc::exit(9);
}

TEST(Runtime, ExitRunsTheHandlersLastRegisteredFirst) {
  pc::Machine m(quiet());
  order.clear();
  const int status = m.run([] {
    pc::atexit(first);
    pc::atexit(second);
    pc::exit(5);
  });
  EXPECT_EQ(status, 5);
  EXPECT_EQ(order, "21");
}

TEST(Runtime, ReturningFromTheEntryIsExitZero) {
  pc::Machine m(quiet());
  order.clear();
  EXPECT_EQ(m.run([] { pc::atexit(first); }), 0);
  EXPECT_EQ(order, "1");
}

TEST(Runtime, AHandlerThatExitsEndsTheProcessAtOnce) {
  pc::Machine m(quiet());
  order.clear();
  const int status = m.run([] {
    pc::atexit(first);
    pc::atexit(callsExit);
    pc::exit(0);
  });
  EXPECT_EQ(status, 9);
  EXPECT_EQ(order, "x");
}

TEST(Runtime, TheHandlerTableHoldsThirtyTwo) {
  pc::Machine m(quiet());
  for (int i = 0; i < 32; ++i) ASSERT_EQ(pc::atexit(first), 0) << i;
  EXPECT_NE(pc::atexit(first), 0);
}

TEST(Runtime, AbortWritesItsMessageAndEndsWithThreeWithoutHandlers) {
  std::string err;
  pc::Machine m(quiet(&err));
  order.clear();
  const int status = m.run([] {
    pc::atexit(first);
    pc::abort();
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(err, "Abnormal program termination\r\n");
  EXPECT_EQ(order, "");
}

TEST(Runtime, AbortRaisesItsHandlerFirst) {
  std::string err;
  pc::Machine m(quiet(&err));
  order.clear();
  const int status = m.run([] {
    pc::set_abort_handler(second);
    pc::abort();
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(order, "2");
  EXPECT_EQ(err, "Abnormal program termination\r\n");
}

// In real time a delay sleeps until the time's driver (here the test,
// standing in for the sound card, a millisecond at a time) has advanced the
// time by all of it, and ends then.
TEST(Clock, ADelayEndsOnlyWhenTheDriverHasReachedItsEnd) {
  pc::Machine m(quiet());
  pc::Clock& clock = m.clock();
  clock.setDrivenBySound();
  const uint64_t oneMs = pc::kPitInputHz / 1000;
  std::atomic<bool> done{false};
  uint64_t began = 0, ended = 0;
  std::thread program([&] {
    began = clock.now();
    clock.delay(50);
    ended = clock.now();
    done = true;
  });
  for (int ms = 1; !done && ms < 10000; ++ms) {
    clock.advanceTo(oneMs * static_cast<uint64_t>(ms));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  program.join();
  ASSERT_TRUE(done) << "the delay never ended";
  EXPECT_GE(ended - began, 50 * pc::kPitInputHz / 1000) << "the delay ended early";
}

// The timer thread sleeps from one due tick or delay to the next: a delay
// shorter than the BIOS's 55 ms tick still ends once its time has passed,
// and a count given to the timer while it sleeps is followed from then on.
TEST(Clock, TheTimerThreadEndsEachDelayAndFollowsANewCount) {
  pc::Machine m(quiet());
  pc::Clock& clock = m.clock();
  clock.startRealTime();
  const uint64_t clocksPerMs = pc::kPitInputHz / 1000;
  for (const unsigned ms : {1u, 5u, 30u}) {
    const uint64_t began = clock.now();
    clock.delay(ms);
    EXPECT_GE(clock.now() - began, ms * clocksPerMs) << ms << " ms";
  }
  // The player's rate: a tick every 72 clocks.
  m.cpu().outportb(pc::kPitControlPort, 0x36);
  m.cpu().outportb(pc::kPitChannel0Port, 72);
  m.cpu().outportb(pc::kPitChannel0Port, 0);
  const uint64_t ticksBefore = clock.ticks();
  const uint64_t began = clock.now();
  clock.delay(30);
  const uint64_t passed = clock.now() - began;
  EXPECT_GE(clock.ticks() - ticksBefore, passed / 72 - 1) << "ticks missed at the new count";
  clock.stopRealTime();
  const uint64_t stoppedAt = clock.now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(clock.now(), stoppedAt) << "the time moved on after the thread stopped";
}

}  // namespace
