// The block panels, the zoom panel and the mark panel with its readouts.
#include <cstdio>
#include <iterator>

#include "malvix/display/display.hpp"
#include "malvix/layout.hpp"
#include "work/mouse.hpp"

namespace malvix {

namespace {

// A button: a blue face in a white frame, no depth; `dx` moves it right.
void Button(const Rect& r, int dx = 0) {
  bar3d(r.left + dx, r.top, r.right + dx, r.bottom, 0, 0);
}

// A button and its label, moved right by `dx`.
void Button(const Label_Button& b, int dx = 0) {
  Button(b.box, dx);
  outtextxy(b.x + dx, b.y, b.text);
}

bool Block_Valid(const int32_t* Mark, int begin) {
  return Mark[begin] != 0 && Mark[begin + 1] != 0 && Mark[begin + 1] > Mark[begin];
}

// The colours of the block panels' titles.
constexpr int kBlockTitleColor[2] = {62, 61};

static_assert(std::size(kMarkButton) == kMarks, "a mark button for each mark");

}  // namespace

void Display_Blockbuttons(const int32_t* Mark) {
  MouseHide();
  setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
  settextjustify(LEFT_TEXT, BOTTOM_TEXT);
  for (int n = 1; n <= 2; ++n) {
    const Label_Button& panel = kBlockPanel[n - 1];
    const int X = panel.box.left;
    if (!Block_Valid(Mark, 2 * n)) {
      setcolor(0);
      setfillstyle(SOLID_FILL, 0);
      bar3d(panel.box.left, panel.box.top, panel.box.right, panel.box.bottom, 0, 0);
      continue;
    }
    setcolor(63);
    setfillstyle(SOLID_FILL, 1);
    Button(kBlockTitleBar, X);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    for (const Label_Button& b : {kErase, kDelete, kCopy, kMove, kReverse}) Button(b, X);
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    setcolor(kBlockTitleColor[n - 1]);
    outtextxy(panel.x, panel.y, panel.text);
  }
  MouseShow();
}

void Display_Zoombuttons() {
  MouseHide();
  setcolor(63);
  setfillstyle(SOLID_FILL, 1);
  settextstyle(SMALL_FONT, HORIZ_DIR, 6);
  settextjustify(CENTER_TEXT, BOTTOM_TEXT);
  Button(kZoomIn);
  Button(kZoomOut);
  Button(kZoomLabel);
  // The word Zoom downwards, one letter under the other, shrinking.
  for (const Zoom_Letter& l : kZoomLetters) {
    settextstyle(SMALL_FONT, HORIZ_DIR, l.size);
    outtextxy(l.x, l.y, l.text);
  }
  MouseShow();
}

void Display_Markbuttons(const int32_t* Mark, int32_t Set) {
  MouseHide();
  setcolor(63);
  if (Set != 0) {
    // A position is waiting to be given to a mark: the dot turns red.
    setfillstyle(SOLID_FILL, 4);
    fillellipse(kPendingDot.x, kPendingDot.y, kPendingDot.radius, kPendingDot.radius);
  } else {
    setfillstyle(SOLID_FILL, 0);
    fillellipse(kPendingDot.x, kPendingDot.y, kPendingDot.radius, kPendingDot.radius);
    setfillstyle(SOLID_FILL, 1);
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
    for (const Label_Button& b : kMarkButton) Button(b);
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
    settextstyle(SMALL_FONT, HORIZ_DIR, 6);
    for (int i = 0; i < kMarks; ++i) {
      const int32_t b = Mark[i] * 8;
      std::snprintf(Msg, sizeof Msg, "%u:%06.3f", Bits_To_Minutes(b),
                    static_cast<double>(Bits_To_Seconds(b)));
      outtextxy(kMarkButton[i].x + 2, kMarkButton[i].y, Msg);
    }
  }
  MouseShow();
}

}  // namespace malvix
