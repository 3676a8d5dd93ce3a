// The waveform view: scroll bar, wave area and status line.
#include <cstdio>

#include "malvix/display/display.hpp"
#include "malvix/display/scale.hpp"
#include "malvix/voice_buffer.hpp"
#include "work/mouse.hpp"

namespace malvix {

char Msg[80];
int32_t Vert_Factor = 1;

namespace {

// The level of the integrated waveform stays within 0..149: the height of
// the wave area.
constexpr int32_t kTopLevel = 149;
// Samples before the window integrated to find the level at its start.
constexpr int32_t kPreRoll = 1000;

// Steps the level with sample p: a 1 lowers it, a 0 raises it. Returns the
// sample.
int Step(int32_t& level, int32_t p) {
  const uint8_t Byte = Buf[p / 8];
  const int sample = ((Byte << (p % 8)) & 0x80) != 0 ? 1 : 0;
  if (sample == 1) {
    if (level > 0) --level;
  } else {
    if (level < kTopLevel) ++level;
  }
  return sample;
}

// The status line's text for a sample position.
void Format_Position(int32_t Bits) {
  std::snprintf(Msg, sizeof Msg, "%lu Bits, %u:%07.4f",
                static_cast<unsigned long>(static_cast<uint32_t>(Bits)), Bits_To_Minutes(Bits),
                static_cast<double>(Bits_To_Seconds(Bits)));
}

}  // namespace

void Display_Wave(int32_t Offs_Window, int32_t Horiz_Scale, const int32_t* Mark) {
  const int32_t Factor = Horiz_Scale / 640;
  MouseHide();

  // The scroll bar: the track, its frame, and the thumb for the window.
  setcolor(63);
  setfillstyle(CLOSE_DOT_FILL, 56);
  bar(22, 254, 617, 267);
  rectangle(0, 253, 639, 268);
  line(21, 254, 21, 267);
  line(619, 254, 619, 267);
  const int left = Track_Position(Offs_Window / 8, kThumbOfEmpty.left);
  int right = Track_Position((Offs_Window + Horiz_Scale) / 8, kThumbOfEmpty.right);
  if (right > 618) right = 618;
  setfillstyle(CLOSE_DOT_FILL, 63);
  bar3d(left, 254, right, 267, 0, 0);

  setfillstyle(SOLID_FILL, 0);
  bar(0, 101, 639, 250);
  Display_Marks(Offs_Window, Horiz_Scale, Mark);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);

  if (Horiz_Scale >= 640) {
    int32_t y = 0;  // the level
    for (int32_t p = Offs_Window - kPreRoll > 0 ? Offs_Window - kPreRoll : 0; p < Offs_Window;
         ++p) {
      Step(y, p);
    }
    moveto(0, static_cast<int16_t>(250 - y * Vert_Factor));

    // Each column shows the highest level a rising step reached among its
    // samples; a column is drawn once its last sample has been stepped.
    uint16_t u = 1;
    int32_t peak = 0;
    int32_t x = 0;  // samples left in the column
    int32_t p = Offs_Window;
    while (u < 640 && p < Play_Len * 8) {
      if (Step(y, p) == 0 && y > peak) peak = y;
      if (x == 0) {
        setcolor(63);
        lineto(u, static_cast<int16_t>(250 - peak * Vert_Factor));
        ++u;
        peak = 0;
        x = Factor;
      }
      --x;
      ++p;
    }

    // The status line: the window's last and first sample with their times.
    setcolor(63);
    setfillstyle(SOLID_FILL, 0);
    bar(1, 86, 638, 99);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    Format_Position(Offs_Window + Horiz_Scale);
    outtextxy(635, 96, Msg);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    Format_Position(Offs_Window);
    outtextxy(4, 96, Msg);
  }
  MouseShow();
}

}  // namespace malvix
