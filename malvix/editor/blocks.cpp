// The block operations: Erase, Delete, Copy, Move and Reverse, on whole
// bytes of the voice buffer, with the marks following the data.
#include "malvix/editor/editor.hpp"
#include "malvix/layout.hpp"
#include "malvix/voice_buffer.hpp"

namespace malvix {

namespace {

// The last byte a block's operations act on: its End mark, included, but
// never past the recording's last byte. A block that reaches the end of the
// recording has End = Play_Len, the byte after the recording, which holds no
// sound and may lie outside the buffer.
int32_t Last_Byte(int32_t End) {
  return End < Play_Len ? End : Play_Len - 1;
}

// Copies the bytes Begin through `last` into a fresh Temp; false when the
// far heap cannot supply them.
bool Take_Block(int32_t Begin, int32_t last) {
  Temp = HugePtr(farmalloc(static_cast<uint32_t>(last - Begin + 1)));
  if (!Temp) return false;
  hugecopy(Temp, Buf + Begin, last - Begin + 1, CopyOrder::LowestFirst);
  return true;
}

void Give_Back_Temp() {
  farfree(Temp.far());
  Temp = nullptr;
}

}  // namespace

void Erase(Edit_State& e, int16_t begin) {
  // Every sample of the stretch becomes 1.
  const int32_t last = Last_Byte(e.Mark[begin + 1]);
  hugeset(Buf + e.Mark[begin], 0xFF, last - e.Mark[begin] + 1);
}

void Delete(Edit_State& e, int16_t begin) {
  const int32_t Begin = e.Mark[begin];
  const int32_t End = e.Mark[begin + 1];
  const int32_t size = End - Begin;
  // The bytes from End on close up the gap, the lowest first.
  hugecopy(Buf + Begin, Buf + End, Play_Len - End, CopyOrder::LowestFirst);
  Play_Len -= size;
  // Marks after the stretch follow their data; a mark inside it, whose data
  // is gone, comes to rest where the stretch was.
  for (int32_t& m : e.Mark) {
    if (m > Begin) m = m - size > Begin ? m - size : Begin;
  }
  e.Mark[begin] = 0;
  e.Mark[begin + 1] = 0;
}

Outcome Copy_Or_Move(Edit_State& e, int16_t begin, int16_t c) {
  const int16_t destination = static_cast<int16_t>(6 - begin);
  const int32_t Begin = e.Mark[begin];
  const int32_t End = e.Mark[begin + 1];
  const int32_t size = End - Begin;
  int32_t D = e.Mark[destination];
  if (D == 0 || D == Begin) return Outcome::Ignored;  // no destination

  // The carried block: Begin through End, End included. The gap it needs is
  // as wide as the block, so that no byte of the recording is overwritten.
  const int32_t last = Last_Byte(End);
  const int32_t w = last - Begin + 1;
  if (!Take_Block(Begin, last)) return Outcome::Ignored;

  if (c <= kCopy.box.right && Buf_Len - Play_Len > size) {
    // Copy: open a gap at D, the highest byte first, and fill it.
    e.Wave_Changed = e.Mark_Changed = e.Block_Changed = YES;
    hugecopy(Buf + D + w, Buf + D, Play_Len - D, CopyOrder::HighestFirst);
    for (int32_t& m : e.Mark) {
      if (m > D) m += w;
    }
    e.Mark[destination + 1] = D + w - 1;
    Play_Len += w;
    hugecopy(Buf + D, Temp, w, CopyOrder::LowestFirst);
  } else if (c >= kMove.box.left) {
    // Move.
    e.Wave_Changed = e.Mark_Changed = e.Block_Changed = YES;
    if (D < Begin) {
      // Towards the start: the bytes from D up to the block close up behind
      // its new place, the highest first.
      hugecopy(Buf + D + w, Buf + D, last - w - D + 1, CopyOrder::HighestFirst);
      for (int l = 0; l < 2; ++l) {
        if (Begin <= e.Mark[l] && e.Mark[l] <= End) {
          e.Mark[l] += D - Begin;
        } else if (D < e.Mark[l] && e.Mark[l] < Begin) {
          e.Mark[l] += w;
        }
      }
    } else {
      // Towards the end: the bytes after the block close up its old place,
      // the lowest first. A block asked to go past the recording's end goes
      // to its end, and the destination block begins there.
      if (D > Play_Len - w) D = Play_Len - w;
      hugecopy(Buf + Begin, Buf + Begin + w, D - Begin, CopyOrder::LowestFirst);
      // A mark on a byte that closed up follows it, up to the last byte
      // that moved (D + w - 1), not only those before D.
      for (int l = 0; l < 2; ++l) {
        if (Begin <= e.Mark[l] && e.Mark[l] <= End) {
          e.Mark[l] += D - Begin;
        } else if (Begin < e.Mark[l] && e.Mark[l] < D + w) {
          e.Mark[l] -= w;
        }
      }
      e.Mark[destination] = D;
    }
    e.Mark[destination + 1] = D + w - 1;
    e.Mark[begin] = 0;
    e.Mark[begin + 1] = 0;
    hugecopy(Buf + D, Temp, w, CopyOrder::LowestFirst);
  }
  // Otherwise a Copy without room, or a click between the two buttons:
  // nothing changes.
  Give_Back_Temp();
  return Outcome::Done;
}

Outcome Reverse(Edit_State& e, int16_t begin) {
  const int32_t Begin = e.Mark[begin];
  const int32_t last = Last_Byte(e.Mark[begin + 1]);
  if (!Take_Block(Begin, last)) return Outcome::Ignored;
  // The bytes in reverse order, each with its bits reversed: the stretch
  // plays backwards.
  hugereverse(Buf + Begin, Temp, last - Begin + 1);
  Give_Back_Temp();
  return Outcome::Done;
}

}  // namespace malvix
