// The speaker player's entry points called in any order with any arguments,
// the test clock stepping between the calls: memory mode and file mode (a
// stream from drive C into a small ring), status reports, catch-ups, stops,
// installs and removals.
//
// Input, one call after another: u8 entry point, its arguments, u8 ticks.
//   START: u16 buffer form (the ring's address as segment - k : 16 k),
//          u16 buffer size (up to the ring's 9,216 bytes), u32 limit,
//          u32 start, u8 flags (bit 0: start mod size + 1, bit 1: limit mod
//          65,536, bit 2: an arbitrary handle instead of the file's),
//          in file mode u16 stream and u16 handle.
//
// Checks: every result in its range and as the player's rules give it,
// the timer back at 65,536 and PLAYING at 0 after a stop or a removal,
// INT 8 the BIOS's whenever the player is not installed, the position
// inside the ring while a start that succeeded plays, and no byte written
// outside the ring. Two known faults of PVOICE_START are kept out of reach
// (see the comments at the start and at the catch-up below).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "digitize/vpmod.hpp"
#include "fuzz/fuzz_bytes.hpp"
#include "fuzz/guard_bytes.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace malvix;
using fuzzing::failf;
using fuzzing::fillGuard;
using fuzzing::firstChangedGuard;

constexpr uint32_t kRingArea = 9216;
constexpr uint32_t kGuardBytes = 256;
constexpr uint32_t kFileBytes = 30000;
constexpr uint32_t kSmallestRing = 8192;
constexpr uint32_t kNormalDivisor = 65536;
constexpr uint32_t kSampleDivisor = 72;
constexpr int kMaxCalls = 400;
constexpr uint64_t kTicksPerUnit = 4;

enum Entry : uint8_t {
  kInit,
  kCleanup,
  kStartMemory,
  kStartFile,
  kStop,
  kStatus,
  kCatchup,
  kEntries
};

// Drive C with the stream, made once for the whole run and removed when the
// process ends.
const std::string& driveCDirectory() {
  static const testing_support::TempDir dir;
  static const std::string path = [] {
    std::ofstream out(dir.path() / "STREAM.VOI", std::ios::binary);
    for (uint32_t i = 0; i < kFileBytes; ++i) out.put(static_cast<char>(0x11 + i * 7 + i / 251));
    if (!out) failf("cannot write the stream");
    return dir.str();
  }();
  return path;
}

uint32_t linearOfPacked(uint32_t packed) {
  return ((packed >> 16) << 4) + (packed & 0xFFFF);
}

uint32_t readLong(pc::Machine& m, uint32_t linear) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | m.memory().read(linear + static_cast<uint32_t>(i));
  return v;
}

struct Session {
  std::unique_ptr<pc::Machine> m;
  FarPtr biosTimer;
  uint32_t ring = 0;  // linear address of the ring's area
  uint32_t guardBegin = 0, guardEnd = 0;
  uint32_t written = 0;  // bytes of the area a start in file mode may fill
  FarPtr status;
  int16_t handle = -1;
  // The last start that succeeded, while nothing has started since.
  bool started = false;
  uint32_t startedSize = 0;
  // FUZZ_TRACE=1: every call and the player's state after it on stderr.
  const bool trace = std::getenv("FUZZ_TRACE") != nullptr;

  void boot() {
    pc::MachineConfig c;
    c.driveC = driveCDirectory();
    c.err = [](std::string_view) {};
    c.out = [](std::string_view) {};
    m = std::make_unique<pc::Machine>(c);
    Reset_Program();
    biosTimer = m->cpu().vector(0x08);
    const FarPtr before = farmalloc(kGuardBytes);
    const FarPtr area = farmalloc(kRingArea);
    const FarPtr after = farmalloc(kGuardBytes);
    status = farmalloc(8);
    if (before == FarPtr{} || area == FarPtr{} || after == FarPtr{} || status == FarPtr{}) {
      failf("no memory for the ring");
    }
    ring = pc::linearAddress(area);
    guardBegin = pc::linearAddress(before);
    guardEnd = pc::linearAddress(after) + kGuardBytes;
    fillGuard(m->memory(), guardBegin, guardEnd);
    handle = static_cast<int16_t>(_open("STREAM.VOI", O_RDONLY | O_BINARY));
    if (handle < 0) failf("cannot open the stream");
  }

  // After a call: the guards and the state. The timer handler that runs
  // between calls writes no memory; checkPlaying suffices after it.
  void checkAlways(int call) {
    if (const auto a = firstChangedGuard(m->memory(), guardBegin, guardEnd, ring, ring + written)) {
      failf("call %d: linear %#x written (%#x), outside the ring at %#x of %u bytes", call, *a,
            m->memory().read(*a), ring, written);
    }
    const uint16_t playing = vpmod::PLAYING, installed = vpmod::INSTALLED;
    if (playing > 1 || installed > 1) {
      failf("call %d: PLAYING %u, INSTALLED %u", call, playing, installed);
    }
    if (installed == 0 && m->cpu().vector(0x08) != biosTimer) {
      failf("call %d: INT 8 is not the BIOS's with the player removed", call);
    }
    if (installed == 1 && m->cpu().vector(0x08) != pc::interrupt_address(TIMER_HANDLER)) {
      failf("call %d: INT 8 is not the player's with the player installed", call);
    }
    checkPlaying(call);
  }

  void checkPlaying(int call) {
    if (started && vpmod::PLAYING == 1) {
      const uint32_t at = linearOfPacked(vpmod::PLAY_PTR);
      if (at < ring || at >= ring + startedSize) {
        failf("call %d: playing from linear %#x, outside the ring at %#x of %u bytes", call, at,
              ring, startedSize);
      }
    }
  }

  void checkStopped(int call, const char* after) {
    if (vpmod::PLAYING != 0) failf("call %d: still playing after %s", call, after);
    if (m->pit().divisor() != kNormalDivisor) {
      failf("call %d: the timer's divisor is %u after %s", call, m->pit().divisor(), after);
    }
  }

  void init(int call) {
    const uint16_t was = vpmod::INSTALLED;
    const int16_t r = PVOICE_INIT();
    if (r != (was ? 1 : 0)) failf("call %d: PVOICE_INIT gave %d, installed %u", call, r, was);
  }

  void cleanup(int call) {
    const uint16_t was = vpmod::INSTALLED;
    const int16_t r = PVOICE_CLEANUP();
    if (r != (was ? 0 : 1)) failf("call %d: PVOICE_CLEANUP gave %d, installed %u", call, r, was);
    if (r == 0) checkStopped(call, "PVOICE_CLEANUP");
  }

  // PVOICE_START's arguments, as the input gives them.
  struct Start {
    FarPtr ring;
    uint32_t size = 0, limit = 0, start = 0;
    uint16_t stream = 0, handle = 0;
  };

  Start startOf(fuzzing::Bytes& in, bool file) const {
    Start a;
    const uint16_t k = in.u16() % 0x1000;
    a.ring = FarPtr{static_cast<uint16_t>(k * 16), static_cast<uint16_t>((ring >> 4) - k)};
    a.size = in.u16() % (kRingArea + 1);
    a.limit = in.u32();
    a.start = in.u32();
    const uint8_t flags = in.u8();
    if (flags & 1) a.start %= a.size + 1;
    if (flags & 2) a.limit %= 65536;
    if (file) {
      a.stream = in.u16();
      if (a.stream == 0) a.stream = 1;
      a.handle = in.u16();
      if (!(flags & 4)) a.handle = static_cast<uint16_t>(handle);
    }
    return a;
  }

  // What PVOICE_START answers by the player's rules, the player playing or
  // not before it; `position` is the stream's, in file mode.
  int16_t expectedStart(const Start& a, bool file, bool wasPlaying, int64_t position) const {
    if (wasPlaying) return 4;
    if (a.start >= a.size) return 5;
    if (!file) return a.limit > a.size ? 1 : 0;
    if (a.size < a.limit && a.size < kSmallestRing) return 2;
    if (a.limit == 0) return 0;  // nothing to read: the end is fixed at once
    // The first chunk: up to the stream's end, the ring's end and the end
    // of the offset word's range.
    const uint32_t off = (a.ring.off + a.start) & 0xFFFF;
    const uint32_t n = std::min({a.limit, a.size - a.start, 0x10000u - off});
    const bool valid = a.handle == static_cast<uint16_t>(handle);
    return valid && kFileBytes - position >= n ? 0 : 3;
  }

  void start(fuzzing::Bytes& in, bool file, int call) {
    const Start a = startOf(in, file);
    const bool wasPlaying = vpmod::PLAYING != 0;
    const int64_t position = file ? pc::tell(handle) : 0;
    const int16_t expected = expectedStart(a, file, wasPlaying, position);
    if (file && !wasPlaying && a.start < a.size) written = std::max(written, a.size);
    const int16_t r = PVOICE_START(a.ring, a.size, a.stream, a.handle, a.limit, a.start);
    if (trace) {
      std::fprintf(stderr, "%d: PVOICE_START(%04x:%04x, %u, %u, %u, %u, %u) = %d\n", call,
                   a.ring.seg, a.ring.off, a.size, a.stream, a.handle, a.limit, a.start, r);
    }
    if (r != expected) {
      failf("call %d: PVOICE_START(%04x:%04x, %u, %u, %u, %u, %u) gave %d, expected %d", call,
            a.ring.seg, a.ring.off, a.size, a.stream, a.handle, a.limit, a.start, r, expected);
    }
    if (r == 0) {
      started = true;
      startedSize = a.size;
      if (vpmod::PLAYING != 1) failf("call %d: started but not playing", call);
      if (m->pit().divisor() != kSampleDivisor) {
        failf("call %d: started with the timer's divisor at %u", call, m->pit().divisor());
      }
    } else if (r != 4) {
      started = false;
      checkStopped(call, "a refused start");
    }
  }

  void reportStatus(int call) const {
    const FarPtr positionAt{static_cast<uint16_t>(status.off + 4), status.seg};
    const uint16_t expected = static_cast<uint16_t>(vpmod::REFILL_PENDING * 2 + vpmod::PLAYING);
    const uint16_t r = PVOICE_STATUS(status, positionAt);
    if (r > 3 || r != expected) failf("call %d: PVOICE_STATUS gave %u", call, r);
    const uint32_t played = readLong(*m, pc::linearAddress(status));
    const uint32_t position = readLong(*m, pc::linearAddress(positionAt));
    if (played != vpmod::BYTES_PLAYED) failf("call %d: %u bytes played reported", call, played);
    if (started) {
      const uint32_t at = linearOfPacked(vpmod::PLAY_PTR) - ring;
      if (position != at || position >= startedSize) {
        failf("call %d: position %u reported, the player at %u of %u", call, position, at,
              startedSize);
      }
    }
  }

  static void catchUp(int call) {
    const bool reads = vpmod::STREAM_MODE != 0 && vpmod::REFILL_PENDING != 0;
    // Without its handler the player never moves on, and a catch-up would
    // wait for it forever.
    if (reads && vpmod::PLAYING == 1 && vpmod::INSTALLED == 0) return;
    const int16_t r = PVOICE_CATCHUP();
    if (r != 0 && r != 1) failf("call %d: PVOICE_CATCHUP gave %d", call, r);
    if (!reads && r != 0) failf("call %d: PVOICE_CATCHUP gave %d with nothing to read", call, r);
  }

  // One entry point called with its arguments from the input.
  void enter(Entry entry, fuzzing::Bytes& in, int call) {
    switch (entry) {
      case kInit:
        init(call);
        break;
      case kCleanup:
        cleanup(call);
        break;
      case kStartMemory:
      case kStartFile:
        start(in, entry == kStartFile, call);
        break;
      case kStop:
        PVOICE_STOP();
        checkStopped(call, "PVOICE_STOP");
        break;
      case kStatus:
        reportStatus(call);
        break;
      case kCatchup:
        catchUp(call);
        break;
      case kEntries:
        break;
    }
  }

  // The ticks between calls, traced when asked.
  void tick(Entry entry, uint64_t ticks, int call) {
    if (trace) {
      std::fprintf(stderr,
                   "%d: entry %d; PLAYING %u REFILL_PENDING %u PLAY_PTR %08x FILL_PTR %08x "
                   "STOP_PTR %08x BYTES_READ %u; %llu ticks\n",
                   call, static_cast<int>(entry), vpmod::PLAYING.load(),
                   vpmod::REFILL_PENDING.load(), vpmod::PLAY_PTR.load(), vpmod::FILL_PTR.load(),
                   vpmod::STOP_PTR.load(), vpmod::BYTES_READ.load(),
                   static_cast<unsigned long long>(ticks));
    }
    m->clock().stepTicks(ticks);
    checkPlaying(call);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::Bytes in(data, size);
  Session s;
  s.boot();
  s.checkAlways(0);
  for (int call = 1; call <= kMaxCalls && !in.empty(); ++call) {
    const auto entry = static_cast<Entry>(in.u8() % kEntries);
    s.enter(entry, in, call);
    s.checkAlways(call);
    s.tick(entry, in.u8() * kTicksPerUnit, call);
  }
  s.m.reset();
  return 0;
}
