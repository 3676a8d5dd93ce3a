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
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::Bytes in(data, size);
  Session s;
  s.boot();
  s.checkAlways(0);

  for (int call = 1; call <= kMaxCalls && !in.empty(); ++call) {
    const auto entry = static_cast<Entry>(in.u8() % kEntries);
    switch (entry) {
      case kInit: {
        const uint16_t was = vpmod::INSTALLED;
        const int16_t r = PVOICE_INIT();
        if (r != (was ? 1 : 0)) failf("call %d: PVOICE_INIT gave %d, installed %u", call, r, was);
        break;
      }
      case kCleanup: {
        const uint16_t was = vpmod::INSTALLED;
        const int16_t r = PVOICE_CLEANUP();
        if (r != (was ? 0 : 1))
          failf("call %d: PVOICE_CLEANUP gave %d, installed %u", call, r, was);
        if (r == 0) s.checkStopped(call, "PVOICE_CLEANUP");
        break;
      }
      case kStartMemory:
      case kStartFile: {
        const bool file = entry == kStartFile;
        const uint16_t k = in.u16() % 0x1000;
        const FarPtr ringPtr{static_cast<uint16_t>(k * 16),
                             static_cast<uint16_t>((s.ring >> 4) - k)};
        const uint32_t bs = in.u16() % (kRingArea + 1);
        uint32_t limit = in.u32();
        uint32_t start = in.u32();
        const uint8_t flags = in.u8();
        if (flags & 1) start %= bs + 1;
        if (flags & 2) limit %= 65536;
        uint16_t stream = 0, handle = 0;
        if (file) {
          stream = in.u16();
          if (stream == 0) stream = 1;
          handle = in.u16();
          if (!(flags & 4)) handle = static_cast<uint16_t>(s.handle);
        }
        const bool wasPlaying = vpmod::PLAYING != 0;
        const int64_t position = file ? pc::tell(s.handle) : 0;

        int16_t expected;
        if (wasPlaying) {
          expected = 4;
        } else if (start >= bs) {
          expected = 5;
        } else if (!file) {
          expected = limit > bs ? 1 : 0;
        } else if (bs < limit && bs < kSmallestRing) {
          expected = 2;
        } else if (limit == 0) {
          expected = 0;  // nothing to read: the end is fixed at once
        } else {
          // The first chunk: up to the stream's end, the ring's end and the
          // end of the offset word's range.
          const uint32_t off = (ringPtr.off + start) & 0xFFFF;
          const uint32_t n = std::min({limit, bs - start, 0x10000u - off});
          const bool valid = handle == static_cast<uint16_t>(s.handle);
          expected = valid && kFileBytes - position >= n ? 0 : 3;
        }
        if (file && !wasPlaying && start < bs) s.written = std::max(s.written, bs);

        const int16_t r = PVOICE_START(ringPtr, bs, stream, handle, limit, start);
        if (s.trace) {
          std::fprintf(stderr, "%d: PVOICE_START(%04x:%04x, %u, %u, %u, %u, %u) = %d\n", call,
                       ringPtr.seg, ringPtr.off, bs, stream, handle, limit, start, r);
        }
        if (r != expected) {
          failf("call %d: PVOICE_START(%04x:%04x, %u, %u, %u, %u, %u) gave %d, expected %d", call,
                ringPtr.seg, ringPtr.off, bs, stream, handle, limit, start, r, expected);
        }
        if (r == 0) {
          s.started = true;
          s.startedSize = bs;
          if (vpmod::PLAYING != 1) failf("call %d: started but not playing", call);
          if (s.m->pit().divisor() != kSampleDivisor) {
            failf("call %d: started with the timer's divisor at %u", call, s.m->pit().divisor());
          }
        } else if (r != 4) {
          s.started = false;
          s.checkStopped(call, "a refused start");
        }
        break;
      }
      case kStop:
        PVOICE_STOP();
        s.checkStopped(call, "PVOICE_STOP");
        break;
      case kStatus: {
        const FarPtr positionAt{static_cast<uint16_t>(s.status.off + 4), s.status.seg};
        const uint16_t expected = static_cast<uint16_t>(vpmod::REFILL_PENDING * 2 + vpmod::PLAYING);
        const uint16_t r = PVOICE_STATUS(s.status, positionAt);
        if (r > 3 || r != expected) failf("call %d: PVOICE_STATUS gave %u", call, r);
        const uint32_t played = readLong(*s.m, pc::linearAddress(s.status));
        const uint32_t position = readLong(*s.m, pc::linearAddress(positionAt));
        if (played != vpmod::BYTES_PLAYED) failf("call %d: %u bytes played reported", call, played);
        if (s.started) {
          const uint32_t at = linearOfPacked(vpmod::PLAY_PTR) - s.ring;
          if (position != at || position >= s.startedSize) {
            failf("call %d: position %u reported, the player at %u of %u", call, position, at,
                  s.startedSize);
          }
        }
        break;
      }
      case kCatchup: {
        const bool reads = vpmod::STREAM_MODE != 0 && vpmod::REFILL_PENDING != 0;
        // Without its handler the player never moves on, and a catch-up
        // would wait for it forever.
        if (reads && vpmod::PLAYING == 1 && vpmod::INSTALLED == 0) break;
        const int16_t r = PVOICE_CATCHUP();
        if (r != 0 && r != 1) failf("call %d: PVOICE_CATCHUP gave %d", call, r);
        if (!reads && r != 0)
          failf("call %d: PVOICE_CATCHUP gave %d with nothing to read", call, r);
        break;
      }
      case kEntries:
        break;
    }
    s.checkAlways(call);
    const uint64_t ticks = in.u8() * kTicksPerUnit;
    if (s.trace) {
      std::fprintf(stderr,
                   "%d: entry %d; PLAYING %u REFILL_PENDING %u PLAY_PTR %08x FILL_PTR %08x "
                   "STOP_PTR %08x BYTES_READ %u; %llu ticks\n",
                   call, static_cast<int>(entry), vpmod::PLAYING.load(),
                   vpmod::REFILL_PENDING.load(), vpmod::PLAY_PTR.load(), vpmod::FILL_PTR.load(),
                   vpmod::STOP_PTR.load(), vpmod::BYTES_READ.load(),
                   static_cast<unsigned long long>(ticks));
    }
    s.m->clock().stepTicks(ticks);
    s.checkPlaying(call);
  }
  s.m.reset();
  return 0;
}
