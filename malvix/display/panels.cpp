// The block panels, the zoom panel and the mark panel with its readouts.
#include <cstdio>

#include "malvix/display/display.hpp"
#include "work/mouse.hpp"

namespace malvix {

namespace {

// A button: a blue face in a white frame, no depth.
void Button(int left, int top, int right, int bottom) {
  bar3d(left, top, right, bottom, 0, 0);
}

bool Block_Valid(const int32_t* Mark, int begin) {
  return Mark[begin] != 0 && Mark[begin + 1] != 0 && Mark[begin + 1] > Mark[begin];
}

struct Label_Button {
  int left, top, right, bottom;
  int x, y;
  const char* text;
};

}  // namespace

void Display_Blockbuttons(const int32_t* Mark) {
  MouseHide();
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  settextjustify(LEFT_TEXT, BOTTOM_TEXT);
  for (int n = 1; n <= 2; ++n) {
    const int X = 200 + 180 * (n - 1);
    if (!Block_Valid(Mark, 2 * n)) {
      setcolor(0);
      setfillstyle(SOLID_FILL, 0);
      bar3d(X, 0, X + 100, 80, 0, 0);
      continue;
    }
    setcolor(63);
    setfillstyle(SOLID_FILL, 1);
    Button(X, 0, X + 100, 20);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    const Label_Button operations[] = {
        {X, 25, X + 45, 35, X + 4, 33, "Erase"},   {X + 55, 25, X + 100, 35, X + 59, 33, "Delete"},
        {X, 40, X + 45, 50, X + 4, 48, "Copy"},    {X + 55, 40, X + 100, 50, X + 59, 48, "Move"},
        {X, 55, X + 45, 65, X + 4, 63, "Reverse"},
    };
    for (const Label_Button& b : operations) {
      Button(b.left, b.top, b.right, b.bottom);
      outtextxy(b.x, b.y, b.text);
    }
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    if (n == 1) {
      setcolor(62);
      outtextxy(204, 15, "Block (1)");
    } else {
      setcolor(61);
      outtextxy(384, 15, "Block (2)");
    }
  }
  MouseShow();
}

void Display_Zoombuttons() {
  MouseHide();
  setcolor(63);
  setfillstyle(SOLID_FILL, 1);
  settextstyle(SMALL_FONT, HORIZ_DIR, 6);
  settextjustify(CENTER_TEXT, BOTTOM_TEXT);
  Button(40, 280, 80, 300);
  outtextxy(60, 295, "In");
  Button(40, 310, 80, 330);
  outtextxy(60, 325, "Out");
  Button(0, 280, 34, 330);
  // The word Zoom downwards, one letter under the other, shrinking.
  settextstyle(SMALL_FONT, HORIZ_DIR, 7);
  outtextxy(18, 295, "Z");
  settextstyle(SMALL_FONT, HORIZ_DIR, 6);
  outtextxy(18, 305, "o");
  settextstyle(SMALL_FONT, HORIZ_DIR, 5);
  outtextxy(18, 315, "o");
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  outtextxy(18, 325, "m");
  MouseShow();
}

void Display_Markbuttons(const int32_t* Mark, int32_t Set) {
  MouseHide();
  setcolor(63);
  if (Set != 0) {
    // A position is waiting to be given to a mark: the dot turns red.
    setfillstyle(SOLID_FILL, 4);
    fillellipse(120, 290, 9, 9);
  } else {
    setfillstyle(SOLID_FILL, 0);
    fillellipse(120, 290, 9, 9);
    setfillstyle(SOLID_FILL, 1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    // The buttons in the order of the marks, and where each readout begins.
    const Label_Button buttons[kMarks] = {
        {140, 280, 280, 300, 200, 295, "Start:"},   {140, 310, 280, 330, 200, 325, "Stop:"},
        {300, 280, 460, 300, 380, 295, "1 Begin:"}, {300, 310, 460, 330, 380, 325, "End:"},
        {480, 280, 639, 300, 560, 295, "2 Begin:"}, {480, 310, 639, 330, 560, 325, "End:"},
    };
    for (const Label_Button& b : buttons) {
      Button(b.left, b.top, b.right, b.bottom);
      outtextxy(b.x, b.y, b.text);
    }
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    for (int i = 0; i < kMarks; ++i) {
      const int32_t b = Mark[i] * 8;
      std::snprintf(Msg, sizeof Msg, "%u:%06.3f", Bits_To_Minutes(b),
                    static_cast<double>(Bits_To_Seconds(b)));
      outtextxy(buttons[i].x + 2, buttons[i].y, Msg);
    }
  }
  MouseShow();
}

}  // namespace malvix
