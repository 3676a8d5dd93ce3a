// The waveform view: scroll bar, wave area and status line.
#include <cstdio>

#include "malvix/display/display.hpp"
#include "malvix/display/scale.hpp"
#include "malvix/layout.hpp"
#include "malvix/voice_buffer.hpp"
#include "work/mouse.hpp"

namespace malvix {

char Msg[80];
int32_t Vert_Factor = 1;

namespace {

// The level of the integrated waveform stays within 0..149: the height of
// the wave area.
constexpr int32_t kTopLevel = kWaveArea.bottom - kWaveArea.top;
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
  const int32_t Factor = Horiz_Scale / kWaveColumns;
  MouseHide();

  // The scroll bar: the track, its frame, and the thumb for the window.
  setcolor(63);
  setfillstyle(CLOSE_DOT_FILL, 56);
  bar(kTrack.left, kTrack.top, kTrack.right, kTrack.bottom);
  rectangle(kScrollBar.left, kScrollBar.top, kScrollBar.right, kScrollBar.bottom);
  line(kBackLine, kTrack.top, kBackLine, kTrack.bottom);
  line(kForwardLine, kTrack.top, kForwardLine, kTrack.bottom);
  const int left = Track_Position(Offs_Window / 8, kThumbOfEmpty.left);
  int right = Track_Position((Offs_Window + Horiz_Scale) / 8, kThumbOfEmpty.right);
  if (right > kScaleRight) right = kScaleRight;
  setfillstyle(CLOSE_DOT_FILL, 63);
  bar3d(left, kTrack.top, right, kTrack.bottom, 0, 0);

  setfillstyle(SOLID_FILL, 0);
  bar(kWaveArea.left, kWaveArea.top, kWaveArea.right, kWaveArea.bottom);
  Display_Marks(Offs_Window, Horiz_Scale, Mark);
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);

  if (Horiz_Scale >= kWaveColumns) {
    int32_t y = 0;  // the level
    for (int32_t p = Offs_Window - kPreRoll > 0 ? Offs_Window - kPreRoll : 0; p < Offs_Window;
         ++p) {
      Step(y, p);
    }
    moveto(kWaveArea.left, static_cast<int16_t>(kWaveArea.bottom - y * Vert_Factor));

    // Each column shows the highest level a rising step reached among its
    // samples; a column is drawn once its last sample has been stepped.
    uint16_t u = kWaveArea.left + 1;
    int32_t peak = 0;
    int32_t x = 0;  // samples left in the column
    int32_t p = Offs_Window;
    while (u <= kWaveArea.right && p < Play_Len * 8) {
      if (Step(y, p) == 0 && y > peak) peak = y;
      if (x == 0) {
        setcolor(63);
        lineto(u, static_cast<int16_t>(kWaveArea.bottom - peak * Vert_Factor));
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
    bar(kStatusLine.left + 1, kStatusLine.top + 1, kStatusLine.right - 1, kStatusLine.bottom - 1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    Format_Position(Offs_Window + Horiz_Scale);
    outtextxy(kStatusLastX, kStatusBaseline, Msg);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    Format_Position(Offs_Window);
    outtextxy(kStatusFirstX, kStatusBaseline, Msg);
  }
  MouseShow();
}

}  // namespace malvix
