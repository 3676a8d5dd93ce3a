// The editor screen as it is first built.
#include "malvix/display/display.hpp"
#include "malvix/layout.hpp"
#include "work/mouse.hpp"

namespace malvix {

void Build_Screen(int32_t Offs_Window, int32_t Scale, const int32_t* Mark, int32_t Set) {
  int polypoints[6];
  auto Triangle = [&polypoints](int x1, int y1, int x2, int y2, int x3, int y3) {
    polypoints[0] = x1, polypoints[1] = y1;
    polypoints[2] = x2, polypoints[3] = y2;
    polypoints[4] = x3, polypoints[5] = y3;
    fillpoly(3, polypoints);
  };

  cleardevice();

  // The title, with a one-pixel shadow, in its box; the box is sized by two
  // strings that are never drawn. Clicking it quits.
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);
  settextjustify(LEFT_TEXT, BOTTOM_TEXT);
  setcolor(3);
  outtextxy(kTitleShadow.x, kTitleShadow.y, "Malvix Demo v1.1");
  setcolor(EGA_LIGHTBLUE);
  outtextxy(kTitle.x, kTitle.y, "Malvix Demo v1.1");
  rectangle(0, 0, textwidth("Vuroz Ediv Oradav") + kTitleBoxMargin.x,
            textheight("ZAZ") + kTitleBoxMargin.y);

  // The frame of the status line above the wave area.
  setcolor(EGA_WHITE);
  rectangle(kStatusLine.left, kStatusLine.top, kStatusLine.right, kStatusLine.bottom);

  // Play: a green triangle.
  setcolor(7);
  setfillstyle(INTERLEAVE_FILL, EGA_DARKGRAY);
  bar3d(kPlayButton.left, kPlayButton.top, kPlayButton.right, kPlayButton.bottom, 0, 0);
  setfillstyle(SOLID_FILL, 2);
  Triangle(630, 10, 600, 5, 600, 15);

  // Stop: a red dot.
  setfillstyle(INTERLEAVE_FILL, EGA_DARKGRAY);
  bar3d(kStopButton.left, kStopButton.top, kStopButton.right, kStopButton.bottom, 0, 0);
  setfillstyle(SOLID_FILL, 4);
  fillellipse(568, 10, 7, 6);

  // The scroll buttons: double arrows left and right.
  setfillstyle(SOLID_FILL, 1);
  bar(kScrollBack.left, kScrollBack.top, kScrollBack.right, kScrollBack.bottom);
  bar(kScrollForward.left, kScrollForward.top, kScrollForward.right, kScrollForward.bottom);
  setfillstyle(SOLID_FILL, EGA_WHITE);
  Triangle(4, 260, 10, 257, 10, 263);
  Triangle(11, 260, 17, 257, 17, 263);
  Triangle(636, 260, 630, 257, 630, 263);
  Triangle(629, 260, 623, 257, 623, 263);

  MouseShow();

  Display_Wave(Offs_Window, Scale, Mark);
  Display_Markbuttons(Mark, Set);
  Display_Zoombuttons();
  Display_Blockbuttons(Mark);
}

}  // namespace malvix
