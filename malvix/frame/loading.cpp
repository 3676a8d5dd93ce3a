// The voice buffer and the loading of the voice file.
#include <cstdint>
#include <limits>

#include "malvix/frame/frame.hpp"

namespace malvix {

HugePtr Buf;
int32_t Buf_Len;
int32_t Play_Len;
int16_t Voice_Handle;
HugePtr Temp;

namespace {

// Free far memory kept back for the allocations that come after loading.
constexpr int32_t kReserve = 32767;
// Largest request that one DOS read makes; it never crosses a 64 KB
// segment because the destination is a normalised pointer.
constexpr int32_t kReadChunk = 32767;
// Power_Read's result for a request that read no byte at all.
constexpr int16_t kNothingRead = -1;

// Truncates toward zero, as the conversion to a long does. Half again as
// much as a file of over 1.4 GB no longer fits in 32 bits; it saturates, so
// that such a file is cut to the memory like any other that is too large.
int32_t To_Long(double d) {
  if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(d);
}

}  // namespace

void Load_Voice() {
  Voice_Handle = _open("C:ZAR.VOI", O_RDONLY | O_BINARY);
  if (Voice_Handle == -1) abort();

  lseek(Voice_Handle, 0L, SEEK_END);
  Play_Len = tell(Voice_Handle);
  lseek(Voice_Handle, 0L, SEEK_SET);

  // Half again as large as the file when the memory allows, so that the
  // recording can grow; otherwise all free memory but the reserve.
  Buf_Len = static_cast<int32_t>(farcoreleft() - static_cast<uint32_t>(kReserve));
  const int32_t t = To_Long(1.5 * Play_Len);
  if (t <= Buf_Len) Buf_Len = t;

  // A length of 0 yields no block, and so does one of less than 0, which as
  // an unsigned request exceeds any memory.
  Buf = HugePtr(farmalloc(static_cast<uint32_t>(Buf_Len)));
  if (!Buf || Buf_Len <= 0) abort();

  // At most nine tenths of the buffer hold the recording; the rest of a
  // longer file is left out.
  const double u = 0.9 * Buf_Len;
  if (u < Play_Len) Play_Len = To_Long(u);

  if (Power_Read(Voice_Handle, Buf, Play_Len) != 0) abort();
  lseek(Voice_Handle, 0L, SEEK_SET);
}

// The parameter keeps its name `Buf`, which hides the global of that name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
int16_t Power_Read(int16_t handle, HugePtr Buf, int32_t Len) {
  REGPACK r;
  HugePtr Cur = Buf;
  while (Len > 0) {
    const auto much = static_cast<uint16_t>(Len <= kReadChunk ? Len : kReadChunk);
    r.r_ax = 0x3F00;
    r.r_bx = static_cast<uint16_t>(handle);
    r.r_cx = much;
    Len -= much;
    r.r_ds = Cur.seg();
    r.r_dx = Cur.off();
    intr(0x21, &r);
    Cur += much;
    // The carry flag is not looked at: an error code is compared like a count.
    // A request that transferred nothing (the file ended early) would return
    // 0, which reads as success with the buffer unfilled; it reports -1.
    if (r.r_ax != much) return r.r_ax == 0 ? kNothingRead : static_cast<int16_t>(r.r_ax);
  }
  return 0;
}
#pragma GCC diagnostic pop

}  // namespace malvix
