#include "digitize/vpmod.hpp"

#include <algorithm>

#include "platform/api/hardware.hpp"
#include "platform/api/voice_format.hpp"

namespace malvix {

namespace vpmod {
std::atomic<uint32_t> RING_START;
std::atomic<uint32_t> RING_SIZE;
std::atomic<uint32_t> RING_END;
std::atomic<uint32_t> PLAY_PTR;
std::atomic<uint32_t> STOP_PTR;
std::atomic<uint32_t> DATA_LEN;
std::atomic<uint32_t> BYTES_PLAYED;
std::atomic<uint32_t> FILL_PTR;
std::atomic<uint32_t> BYTES_READ;
std::atomic<uint16_t> PLAYING;
std::atomic<uint16_t> REFILL_PENDING;
std::atomic<uint16_t> STREAM_MODE;
std::atomic<uint16_t> STREAM_HANDLE;
std::atomic<uint16_t> INSTALLED;
std::atomic<uint16_t> TICK_COUNT;
std::atomic<uint8_t> BIT_INDEX;
std::atomic<uint32_t> OLD_INT8;

void Reset() {
  for (auto* v : {&RING_START, &RING_SIZE, &RING_END, &PLAY_PTR, &STOP_PTR, &DATA_LEN,
                  &BYTES_PLAYED, &FILL_PTR, &BYTES_READ, &OLD_INT8}) {
    v->store(0);
  }
  for (auto* v :
       {&PLAYING, &REFILL_PENDING, &STREAM_MODE, &STREAM_HANDLE, &INSTALLED, &TICK_COUNT}) {
    v->store(0);
  }
  BIT_INDEX = 0;
}
}  // namespace vpmod

using namespace vpmod;  // NOLINT(google-build-using-namespace): the driver's own variables

namespace {

constexpr uint16_t kTimerControl = pc::kPitControlPort;
constexpr uint16_t kTimerChannel0 = pc::kPitChannel0Port;
constexpr uint16_t kInterruptController = pc::kPicCommandPort;
constexpr uint16_t kSpeakerPort = pc::kPortB;
// Channel 0, low byte then high byte, mode 2 (rate generator), binary.
constexpr uint8_t kRateGenerator = 0x34;
// A count of 72 (0x0048): 1,193,182 / 72, 16,571.97 samples a second.
constexpr uint8_t kSampleDivisorLow = static_cast<uint8_t>(pc::kVoiceClocksPerSample & 0xFF);
constexpr uint8_t kSampleDivisorHigh = static_cast<uint8_t>(pc::kVoiceClocksPerSample >> 8);
// 910 fast ticks of 72 clocks last about one normal tick of 65,536.
constexpr uint16_t kTicksPerSystemTick = 910;
static_assert(kTicksPerSystemTick == 65536 / pc::kVoiceClocksPerSample);
constexpr uint8_t kNonSpecificEoi = pc::kEndOfInterrupt;
// Streaming: the smallest ring for a stream longer than it, and the chunk
// read instead of 65,536 or 65,535 bytes.
constexpr uint32_t kSmallestRing = 8192;
constexpr uint32_t kLargestChunk = 0xFE00;

uint32_t Pack(FarPtr p) {
  return (uint32_t{p.seg} << 16) | p.off;
}
FarPtr Unpack(uint32_t p) {
  return FarPtr{static_cast<uint16_t>(p & 0xFFFF), static_cast<uint16_t>(p >> 16)};
}

// The position n bytes past RING_START, in the one fixed form all positions
// of the buffer share.
uint32_t Position(uint32_t n) {
  const FarPtr start = Unpack(RING_START);
  const uint32_t s = start.off + n;
  const auto seg = static_cast<uint16_t>(start.seg + (s >> 16) * 0x1000);
  return Pack(FarPtr{static_cast<uint16_t>(s & 0xFFFF), seg});
}

// One byte on: the offset word, carrying into the segment as 0x1000.
uint32_t Advance(uint32_t p) {
  FarPtr f = Unpack(p);
  if (++f.off == 0) f.seg = static_cast<uint16_t>(f.seg + 0x1000);
  return Pack(f);
}

// The byte offset of a position from RING_START.
uint32_t Offset_Of(uint32_t p) {
  const FarPtr f = Unpack(p);
  const FarPtr start = Unpack(RING_START);
  const auto low = static_cast<uint16_t>(f.off - start.off);
  const uint16_t borrow = f.off < start.off ? 1 : 0;
  const auto high = static_cast<uint16_t>((f.seg >> 12) - (start.seg >> 12) - borrow);
  return (uint32_t{high} << 16) | low;
}

// x - y for two positions of the ring, as a signed 32-bit number.
int32_t Distance(uint32_t x, uint32_t y) {
  const FarPtr fx = Unpack(x);
  const FarPtr fy = Unpack(y);
  const auto low = static_cast<uint16_t>(fx.off - fy.off);
  const int16_t borrow = fx.off < fy.off ? 1 : 0;
  const auto segments = static_cast<int16_t>(fx.seg - fy.seg);
  const auto high = static_cast<int16_t>((segments >> 12) - borrow);
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) | low);
}

uint8_t Byte_At(uint32_t p) {
  return *HugePtr(Unpack(p));
}

void Store_Long(FarPtr at, uint32_t value) {
  HugePtr p(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Set_Vector(uint8_t n, FarPtr handler) {
  REGPACK r;
  r.r_ax = static_cast<uint16_t>(0x2500 | n);
  r.r_ds = handler.seg;
  r.r_dx = handler.off;
  intr(0x21, &r);
}

FarPtr Get_Vector(uint8_t n) {
  REGPACK r;
  r.r_ax = static_cast<uint16_t>(0x3500 | n);
  intr(0x21, &r);
  return FarPtr{r.r_bx, r.r_es};
}

// Switches the timer to the sample rate and arms the player.
void TIMER_PLAY() {
  const uint16_t flags = getflags();
  disable();
  outportb(kTimerControl, kRateGenerator);
  outportb(kTimerChannel0, kSampleDivisorLow);
  outportb(kTimerChannel0, kSampleDivisorHigh);
  BIT_INDEX = 0;
  TICK_COUNT = kTicksPerSystemTick;
  PLAYING = 1;
  setflags(flags);
}

// Puts the timer back to the normal rate (a count of 0: 65,536, in mode 2
// as well) and disarms the player. The speaker line keeps its last sample.
void TIMER_RESTORE() {
  const uint16_t flags = getflags();
  disable();
  outportb(kTimerControl, kRateGenerator);
  outportb(kTimerChannel0, 0x00);
  outportb(kTimerChannel0, 0x00);
  PLAYING = 0;
  REFILL_PENDING = 0;
  setflags(flags);
}

// A start that is refused leaves nothing to read: a PVOICE_CATCHUP after it
// would otherwise read into positions that were never checked.
int16_t Refuse(int16_t code) {
  REFILL_PENDING = 0;
  return code;
}

// Passes the interrupt on to the handler that was there before.
void Jump_Old_Int8() {
  jump_far(Unpack(OLD_INT8));
}

}  // namespace

void TIMER_HANDLER(REGPACK& /*r*/) {
  if (PLAYING == 0) {
    Jump_Old_Int8();
    return;
  }
  // Bit (7 - BIT_INDEX) of the byte, moved to the speaker's data line (bit 1)
  // by rotating it left by BIT_INDEX + 2.
  const uint8_t Byte = Byte_At(PLAY_PTR);
  const unsigned turn = (BIT_INDEX + 2u) & 7u;
  const auto rotated = static_cast<uint8_t>((Byte << turn) | (Byte >> ((8u - turn) & 7u)));
  const auto sample = static_cast<uint8_t>(rotated & 0x02);
  outportb(kSpeakerPort, static_cast<uint8_t>((inportb(kSpeakerPort) & 0xFC) | sample));

  BIT_INDEX = static_cast<uint8_t>((BIT_INDEX + 1) & 7);
  if (BIT_INDEX == 0) {
    // The byte is done: on to the next, round the ring, or stop before
    // STOP_PTR.
    uint32_t next = Advance(PLAY_PTR);
    if (next == RING_END) next = RING_START;
    if (next == STOP_PTR) {
      TIMER_RESTORE();
    } else {
      PLAY_PTR = next;
      ++BYTES_PLAYED;
    }
  }

  if (--TICK_COUNT != 0) {
    outportb(kInterruptController, kNonSpecificEoi);
    return;
  }
  TICK_COUNT = kTicksPerSystemTick;
  Jump_Old_Int8();
}

void PVOICE_CBREAK(REGPACK& r) {
  TIMER_RESTORE();
  PVOICE_CLEANUP();
  // Carry set: DOS is to end the program.
  r.r_flags |= 0x0001;
}

int16_t PVOICE_INIT() {
  // An 8086 pushes the stack pointer already decremented.
  if (push_sp_pop() != _SP()) return 2;
  if (INSTALLED != 0) return 1;
  Set_Vector(0x23, interrupt_address(PVOICE_CBREAK));
  OLD_INT8 = Pack(Get_Vector(0x08));
  Set_Vector(0x08, interrupt_address(TIMER_HANDLER));
  INSTALLED = 1;
  return 0;
}

int16_t PVOICE_CLEANUP() {
  if (INSTALLED != 1) return 1;
  TIMER_RESTORE();
  Set_Vector(0x08, Unpack(OLD_INT8));
  INSTALLED = 0;
  return 0;
}

int16_t PVOICE_START(FarPtr buffer, uint32_t buffer_size, uint16_t stream, uint16_t handle,
                     uint32_t limit, uint32_t start) {
  if (PLAYING != 0) return 4;
  BYTES_PLAYED = 0;
  BYTES_READ = 0;
  RING_START = Pack(buffer);
  PLAY_PTR = Position(start);
  FILL_PTR = PLAY_PTR.load();
  RING_SIZE = buffer_size;
  RING_END = Position(buffer_size);
  // RING_END not above PLAY_PTR: start is not inside the buffer. Positions
  // past the top of the address space wrap in their 16-bit segment word, so
  // the counts themselves are compared.
  if (start >= buffer_size) return Refuse(5);
  DATA_LEN = limit;
  STREAM_HANDLE = handle;
  STREAM_MODE = stream;
  if (stream != 0) {
    REFILL_PENDING = 1;
    STOP_PTR = 0;  // null: no position of the ring equals it
    // A ring under 8,192 bytes serves only a stream that fits in it whole.
    if (buffer_size < limit && buffer_size < kSmallestRing) return Refuse(2);
    if (PVOICE_CATCHUP() != 0) return Refuse(3);
    TIMER_PLAY();
    return 0;
  }
  if (limit > buffer_size) return Refuse(1);
  STOP_PTR = limit == buffer_size ? RING_START.load() : Position(limit);
  TIMER_PLAY();
  return 0;
}

int16_t PVOICE_CATCHUP() {
  // Nothing to read: memory mode, or the end is fixed. Such a call returns
  // at once, without waiting for the player.
  if (STREAM_MODE == 0 || REFILL_PENDING == 0) return 0;

  disable();
  const uint32_t P = PLAY_PTR;
  const uint32_t played = BYTES_PLAYED;
  enable();

  const uint32_t remaining = DATA_LEN - BYTES_READ;
  if (remaining == 0) {
    disable();
    STOP_PTR = FILL_PTR.load();
    enable();
    REFILL_PENDING = 0;
  } else if (FILL_PTR == P && BYTES_READ - played >= RING_SIZE) {
    // The first chunk filled the whole ring and the player has not left its
    // first byte: the ring is full, not empty. Read nothing; wait below.
  } else {
    uint32_t a = static_cast<uint32_t>(Distance(P, FILL_PTR));
    if (a == 0) a = 0xFFFFFFFF;  // an empty ring: the play position is no bound
    const auto b = static_cast<uint32_t>(Distance(RING_END, FILL_PTR));
    const uint32_t c = 0x10000u - Unpack(FILL_PTR).off;
    uint32_t n = std::min({remaining, a, b, c});
    if (n == 0x10000 || n == 0xFFFF) n = kLargestChunk;

    // The read runs with interrupts enabled: the player plays on.
    const FarPtr fill = Unpack(FILL_PTR);
    REGPACK r;
    r.r_ax = 0x3F00;
    r.r_bx = STREAM_HANDLE;
    r.r_cx = static_cast<uint16_t>(n);
    r.r_ds = fill.seg;
    r.r_dx = fill.off;
    intr(0x21, &r);
    if ((r.r_flags & 0x0001) != 0 || r.r_ax != n) return 1;

    BYTES_READ += n;
    FarPtr next = fill;
    const uint32_t sum = uint32_t{fill.off} + n;
    next.off = static_cast<uint16_t>(sum & 0xFFFF);
    if (sum > 0xFFFF) next.seg = static_cast<uint16_t>(next.seg + 0x1000);
    FILL_PTR = Pack(next) == RING_END ? RING_START.load() : Pack(next);
  }

  // Wait until the player has moved on from where it stood.
  while ((PLAY_PTR & 0xFFFF) == (P & 0xFFFF) && PLAYING == 1) idle();
  return 0;
}

void PVOICE_STOP() {
  TIMER_RESTORE();
}

uint16_t PVOICE_STATUS(FarPtr played, FarPtr position) {
  disable();
  Store_Long(played, BYTES_PLAYED);
  const uint32_t p = PLAY_PTR;
  enable();
  Store_Long(position, Offset_Of(p));
  disable();
  const uint16_t refill = REFILL_PENDING;
  const uint16_t playing = PLAYING;
  enable();
  return static_cast<uint16_t>(refill * 2 + playing);
}

}  // namespace malvix
