// The editor worked by an arbitrary sequence of pointer events, with the
// speaker player installed and the machine's clock running between passes,
// so that playback goes on while blocks are erased, deleted, copied, moved
// and reversed.
//
// Input:
//   u16 recording length L, u16 spare room R (the buffer holds L + R bytes,
//   at least one), u8 seed of the recording's bytes,
//   then per pass: u16 x, u16 y, u8 buttons, u8 ticks.
//
// After every pass: 0 <= each mark <= Play_Len <= Buf_Len, Temp is null, the
// far heap holds as many blocks as before, nothing around the voice buffer
// was written, PLAYING is 0 or 1 and, while playing, the player's position
// lies inside the buffer. Only a press on the title box quits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "digitize/vpmod.hpp"
#include "fuzz/fuzz_bytes.hpp"
#include "fuzz/guard_bytes.hpp"
#include "malvix/editor/editor.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "tests/program_setup.hpp"

namespace {

using namespace malvix;
using fuzzing::failf;
using fuzzing::fillGuard;
using fuzzing::firstChangedGuard;

// The guard blocks on either side of the voice buffer.
constexpr uint32_t kGuardBytes = 256;
constexpr int32_t kMaxRecording = 65535;
constexpr int kMaxPasses = 300;
constexpr uint64_t kTicksPerUnit = 4;

struct Session {
  std::unique_ptr<pc::Machine> m;
  Edit_State e{};
  // Linear ranges [begin, end) that nothing may write.
  uint32_t beforeBegin = 0, beforeEnd = 0, afterBegin = 0, afterEnd = 0;
  std::size_t blocks = 0;
  // FUZZ_TRACE=1: every pass's event and outcome on stderr.
  const bool trace = std::getenv("FUZZ_TRACE") != nullptr;

  void checkGuard(uint32_t begin, uint32_t end, const char* where) {
    if (const auto a = firstChangedGuard(m->memory(), begin, end)) {
      failf("byte %s the voice buffer written: linear %#x holds %#x (buffer %#x, Buf_Len %d)",
            where, *a, m->memory().read(*a), Buf.linear(), Buf_Len);
    }
  }

  // False when the machine has no room for this buffer.
  bool boot(int32_t length, int32_t room, uint8_t seed) {
    pc::MachineConfig c;
    c.err = [](std::string_view) {};
    c.out = [](std::string_view) {};
    m = std::make_unique<pc::Machine>(c);
    m->input().useTestClock();
    testing_support::startGraphicsAndMouse();
    if (PVOICE_INIT() != 0) failf("PVOICE_INIT failed on an 80286");

    Play_Len = length;
    Buf_Len = length + room > 0 ? length + room : 1;
    // First fit: the three blocks lie one after the other.
    const FarPtr before = farmalloc(kGuardBytes);
    Buf = HugePtr(farmalloc(static_cast<uint32_t>(Buf_Len)));
    const FarPtr after = farmalloc(kGuardBytes);
    if (before == FarPtr{} || !Buf || after == FarPtr{}) return false;
    beforeBegin = pc::linearAddress(before);
    beforeEnd = Buf.linear();
    afterBegin = Buf.linear() + static_cast<uint32_t>(Buf_Len);
    afterEnd = pc::linearAddress(after) + kGuardBytes;
    if (beforeEnd - beforeBegin > 2 * kGuardBytes || afterEnd - afterBegin > 2 * kGuardBytes) {
      failf("the far heap did not place the guards beside the buffer");
    }
    fillGuard(m->memory(), beforeBegin, beforeEnd);
    fillGuard(m->memory(), afterBegin, afterEnd);
    for (int32_t i = 0; i < Buf_Len; ++i) {
      Buf[i] = static_cast<uint8_t>(i < Play_Len ? seed + i * 7 + i / 251 : 0xEE);
    }
    Edit_Start(e);
    blocks = m->heap().blocksInUse();
    return true;
  }

  void check(int pass) {
    if (Play_Len < 0 || Play_Len > Buf_Len) {
      failf("pass %d: Play_Len %d, Buf_Len %d", pass, Play_Len, Buf_Len);
    }
    for (int i = 0; i < kMarks; ++i) {
      if (e.Mark[i] < 0 || e.Mark[i] > Play_Len) {
        failf("pass %d: mark %d at %d, Play_Len %d", pass, i, e.Mark[i], Play_Len);
      }
    }
    if (!Temp.isNull()) failf("pass %d: Temp left allocated", pass);
    if (m->heap().blocksInUse() != blocks) {
      failf("pass %d: %zu far blocks in use, %zu before", pass, m->heap().blocksInUse(), blocks);
    }
    checkGuard(beforeBegin, beforeEnd, "before");
    checkGuard(afterBegin, afterEnd, "after");
    const uint16_t playing = vpmod::PLAYING;
    if (playing > 1) failf("pass %d: PLAYING is %u", pass, playing);
    if (playing == 1) {
      const uint32_t p = vpmod::PLAY_PTR;
      const uint32_t linear = ((p >> 16) << 4) + (p & 0xFFFF);
      if (linear < Buf.linear() || linear >= Buf.linear() + static_cast<uint32_t>(Buf_Len)) {
        failf("pass %d: playing from linear %#x, outside the buffer at %#x of %d bytes", pass,
              linear, Buf.linear(), Buf_Len);
      }
    }
  }
};

// Whether a pass that sees these buttons at (x, y) takes the quit branch.
bool pressQuits(int x, int y, uint16_t buttons) {
  return buttons != 0 && y <= 22 && x < 169;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzing::Bytes in(data, size);
  const int32_t length = in.u16() % (kMaxRecording + 1);
  const int32_t room = in.u16();
  const uint8_t seed = in.u8();

  Session s;
  if (!s.boot(length, room, seed)) return 0;
  s.check(0);

  uint16_t held = 0;  // the buttons of the last event
  for (int pass = 1; pass <= kMaxPasses && in.left() >= 6; ++pass) {
    const int x = in.u16() % 640;
    const int y = in.u16() % 350;
    const auto buttons = static_cast<uint16_t>(in.u8() & 0x07);
    const uint64_t ticks = in.u8() * kTicksPerUnit;

    const bool quits = pressQuits(x, y, buttons);
    if (quits && buttons == held) {
      // Held onto the title box: the driver would report the held buttons
      // on its repeat schedule and wait for their release, which only a
      // later event brings. Let go first, then press.
      s.m->input().pushPointer({x, y, 0});
      if (Edit_Pass(s.e)) failf("pass %d: a release quit", pass);
      s.check(pass);
    }
    s.m->input().pushPointer({x, y, buttons});
    // The quit branch waits for every button to come up.
    if (quits) s.m->input().pushPointer({x, y, 0});
    const bool quit = Edit_Pass(s.e);
    if (s.trace) {
      std::fprintf(stderr, "pass %d (%d,%d) %u: Play_Len %d marks %d %d %d %d %d %d playing %u\n",
                   pass, x, y, buttons, Play_Len, s.e.Mark[0], s.e.Mark[1], s.e.Mark[2],
                   s.e.Mark[3], s.e.Mark[4], s.e.Mark[5], vpmod::PLAYING.load());
    }
    if (quit != quits) {
      failf("pass %d: (%d, %d) buttons %u: quit %d, expected %d", pass, x, y, buttons, quit, quits);
    }
    held = quits ? 0 : buttons;
    s.check(pass);
    if (quit) break;
    s.m->clock().stepTicks(ticks);
    s.check(pass);
  }
  s.m.reset();
  return 0;
}
