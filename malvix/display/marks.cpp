// Where the six marks stand: lines in the window, ticks in the scroll bar,
// side lists for the marks before and after the window.
#include "malvix/display/display.hpp"
#include "malvix/display/scale.hpp"
#include "malvix/layout.hpp"

namespace malvix {

const char MarkName[kMarks][10] = {"Start", "Stop", "Begin (1)", "End (1)", "Begin (2)", "End (2)"};
const int16_t MarkColor[kMarks] = {EGA_LIGHTGREEN, EGA_LIGHTRED,     EGA_YELLOW,
                                   EGA_YELLOW,     EGA_LIGHTMAGENTA, EGA_LIGHTMAGENTA};

void Display_Marks(int32_t Offs_Window, int32_t Horiz_Scale, const int32_t* Mark) {
  int32_t Factor = Horiz_Scale / kWaveColumns;
  // A window narrower than the screen would have no samples per column and
  // divide by zero below; it maps one sample to a column instead.
  if (Factor == 0) Factor = 1;
  int polypoints[6];

  setfillstyle(SOLID_FILL, 0);
  setcolor(0);
  bar(kBeforeList.left, kBeforeList.top, kBeforeList.right, kBeforeList.bottom);
  bar(kAfterList.left, kAfterList.top, kAfterList.right, kAfterList.bottom);
  setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);

  int16_t ly = kListFirstBaseline;
  int16_t ry = kListFirstBaseline;
  for (int l = 0; l < kMarks; ++l) {
    if (l >= 2 && Mark[l] == 0) continue;  // a block mark that is not set
    setcolor(MarkColor[l]);
    setfillstyle(SOLID_FILL, MarkColor[l]);

    const int v = Track_Position(Mark[l], kNoTick);
    if (kTrack.left <= v && v <= kTrack.right) line(v, kTrack.top, v, kTrack.bottom);

    const int32_t s = Mark[l] * 8;
    if (s < Offs_Window) {
      settextstyle(SMALL_FONT, HORIZ_DIR, 4);
      settextjustify(LEFT_TEXT, BOTTOM_TEXT);
      polypoints[0] = 0, polypoints[1] = ly - 4;
      polypoints[2] = 10, polypoints[3] = ly;
      polypoints[4] = 10, polypoints[5] = ly - 8;
      fillpoly(3, polypoints);
      outtextxy(15, ly, MarkName[l]);
      ly = static_cast<int16_t>(ly + kListStep);
    } else if (s > Offs_Window + Horiz_Scale) {
      settextstyle(SMALL_FONT, HORIZ_DIR, 4);
      settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
      polypoints[0] = 640, polypoints[1] = ry - 4;
      polypoints[2] = 630, polypoints[3] = ry;
      polypoints[4] = 630, polypoints[5] = ry - 8;
      fillpoly(3, polypoints);
      outtextxy(625, ry, MarkName[l]);
      ry = static_cast<int16_t>(ry + kListStep);
    } else {
      settextstyle(SMALL_FONT, VERT_DIR, 4);
      settextjustify(RIGHT_TEXT, TOP_TEXT);
      const auto x = static_cast<int16_t>((s - Offs_Window) / Factor);
      outtextxy(x - kMarkNameLeft, kMarkNameTop, MarkName[l]);
      line(x, kWaveArea.top, x, kMarkLineBottom);
    }
  }
}

}  // namespace malvix
