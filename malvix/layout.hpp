// The editor screen's layout on the 640 x 350 EGA screen: where each panel,
// button, strip and text stands, and the areas a press is answered in, in
// the order the editor's loop tries them. The drawing routines and the
// editor read the same rectangles. Every rectangle includes its edges.
#pragma once

#include <cstdint>

namespace malvix {

struct Rect {
  int16_t left, top, right, bottom;
};

struct Point {
  int16_t x, y;
};

// A button with a label: its frame, and the point its label is drawn from.
struct Label_Button {
  Rect box;
  int16_t x, y;
  const char* text;
};

// The last column of the screen; the pointer never leaves the screen.
inline constexpr int16_t kScreenRight = 639;

// ---- The top row -------------------------------------------------------

// The title and its shadow one pixel up and left.
inline constexpr Point kTitle{6, 18};
inline constexpr Point kTitleShadow{5, 17};
// The title box stands at the top left corner; it is sized when drawn, by
// the width and height of two texts and these margins (166 x 21 with the
// stroke font).
inline constexpr Point kTitleBoxMargin{6, 5};
// A press in the top row counts down to line 22, two lines below the Play
// and Stop buttons.
inline constexpr int16_t kTopRowBottom = 22;
// Where a press quits: fixed, whatever width the title box is drawn at.
inline constexpr Rect kQuitArea{0, 0, 168, kTopRowBottom};
inline constexpr Rect kStopButton{555, 0, 580, 20};
inline constexpr Rect kPlayButton{590, 0, 639, 20};

// ---- The block panels --------------------------------------------------

// The panels of block (1) and block (2), shown only for a valid block, with
// where their titles are written.
inline constexpr Label_Button kBlockPanel[2] = {
    {{200, 0, 300, 80}, 204, 15, "Block (1)"},
    {{380, 0, 480, 80}, 384, 15, "Block (2)"},
};
// Within a panel, x counted from the panel's left side: the title bar, which
// plays the block, and the operations' buttons in the order they are drawn.
// The strips between them are part of the panel but start no operation.
inline constexpr Rect kBlockTitleBar{0, 0, 100, 20};
inline constexpr Label_Button kErase{{0, 25, 45, 35}, 4, 33, "Erase"};
inline constexpr Label_Button kDelete{{55, 25, 100, 35}, 59, 33, "Delete"};
inline constexpr Label_Button kCopy{{0, 40, 45, 50}, 4, 48, "Copy"};
inline constexpr Label_Button kMove{{55, 40, 100, 50}, 59, 48, "Move"};
inline constexpr Label_Button kReverse{{0, 55, 45, 65}, 4, 63, "Reverse"};

// ---- The status line and the wave area ---------------------------------

// The status line's frame, and where the window's first sample's position
// (left-justified) and its last one's (right-justified) are written.
inline constexpr Rect kStatusLine{0, 85, 639, 100};
inline constexpr int16_t kStatusBaseline = 96;
inline constexpr int16_t kStatusFirstX = 4;
inline constexpr int16_t kStatusLastX = 635;

// The wave area: the waveform's level 0 is its bottom line, its highest
// level its top line.
inline constexpr Rect kWaveArea{0, 101, 639, 250};
// The window's width in samples over the columns of the wave area is the
// samples per column.
inline constexpr int32_t kWaveColumns = kWaveArea.right - kWaveArea.left + 1;
// A mark in the window: a line from the wave area's top to the line above
// its bottom, and its name written downwards from y 150, 7 pixels left of
// the line.
inline constexpr int16_t kMarkLineBottom = kWaveArea.bottom - 1;
inline constexpr int16_t kMarkNameTop = 150;
inline constexpr int16_t kMarkNameLeft = 7;
// The lists of the marks before and after the window, over the ends of the
// wave area: the first name's baseline, and the step to the next.
inline constexpr Rect kBeforeList{0, 101, 80, 191};
inline constexpr Rect kAfterList{560, 101, 639, 191};
inline constexpr int16_t kListFirstBaseline = 112;
inline constexpr int16_t kListStep = 12;

// ---- The scroll bar ----------------------------------------------------

// Its frame; a press anywhere in it scrolls.
inline constexpr Rect kScrollBar{0, 253, 639, 268};
// The back and forward buttons' faces, each closed off by a line on its
// track side. A press up to the back line goes back; from the forward line
// on it goes forward.
inline constexpr Rect kScrollBack{1, 254, 20, 267};
inline constexpr Rect kScrollForward{620, 254, 639, 267};
inline constexpr int16_t kBackLine = 21;
inline constexpr int16_t kForwardLine = 619;
// The dotted track between the two lines; the mark ticks stay on it.
inline constexpr Rect kTrack{22, 254, 617, 267};
// The track's scale: the whole recording maps onto the pixels from the back
// line to the one before the forward line, which the thumb may reach.
inline constexpr int16_t kScaleLeft = kBackLine;
inline constexpr int16_t kScaleRight = kForwardLine - 1;
inline constexpr int16_t kScaleLength = kScaleRight - kScaleLeft;

// ---- The zoom panel ----------------------------------------------------

inline constexpr Label_Button kZoomIn{{40, 280, 80, 300}, 60, 295, "In"};
inline constexpr Label_Button kZoomOut{{40, 310, 80, 330}, 60, 325, "Out"};
// The box with the word Zoom, one letter under the other, shrinking; a
// press on it does nothing.
inline constexpr Rect kZoomLabel{0, 280, 34, 330};
struct Zoom_Letter {
  int16_t x, y, size;
  const char* text;
};
inline constexpr Zoom_Letter kZoomLetters[4] = {
    {18, 295, 7, "Z"}, {18, 305, 6, "o"}, {18, 315, 5, "o"}, {18, 325, 4, "m"}};

// ---- The mark panel ----------------------------------------------------

// The pending dot, red while a position waits to be given to a mark; a
// press less than kPendingDotReach from its centre cancels the position.
struct Circle {
  int16_t x, y, radius;
};
inline constexpr Circle kPendingDot{120, 290, 9};
inline constexpr int16_t kPendingDotReach = 10;
// A button for each mark, in the order of the marks: three columns of two.
// Each label is right-justified at its point, the mark's readout begins 2
// pixels after it. A press counts on the buttons' top and bottom lines but
// only strictly between a column's left and right lines, save that the
// last column's right line is the screen's edge, which counts; between the
// two rows it is ignored.
inline constexpr Label_Button kMarkButton[6] = {
    {{140, 280, 280, 300}, 200, 295, "Start:"},   {{140, 310, 280, 330}, 200, 325, "Stop:"},
    {{300, 280, 460, 300}, 380, 295, "1 Begin:"}, {{300, 310, 460, 330}, 380, 325, "End:"},
    {{480, 280, 639, 300}, 560, 295, "2 Begin:"}, {{480, 310, 639, 330}, 560, 325, "End:"},
};

// ---- Where a press goes ------------------------------------------------

enum class Area : uint8_t {
  Wave,        // picks a position, or cancels it
  Quit,        // the title box
  Play,        // plays Start to Stop
  Stop,        // stops playing
  Nothing,     // the pass goes on to its (empty) redraw
  Block_1,     // the panel of block (1)
  Block_2,     // the panel of block (2)
  Ignored,     // the pass ends at once
  Scroll_Bar,  // scrolls the window
  Mark_Panel,  // the mark buttons and the pending dot
  Zoom,        // In and Out
};

struct Hit_Area {
  Area area;
  Rect r;
};

// The areas in the order the editor tries them: where two overlap, the
// earlier answers. A press in none of them does nothing.
inline constexpr Hit_Area kHitAreas[] = {
    // From the status line's bottom line down to the wave area's.
    {Area::Wave, {0, kStatusLine.bottom, kScreenRight, kWaveArea.bottom}},
    {Area::Quit, kQuitArea},
    {Area::Play, {kPlayButton.left, 0, kPlayButton.right, kTopRowBottom}},
    {Area::Stop, {kStopButton.left, 0, kStopButton.right, kTopRowBottom}},
    {Area::Nothing, {kStopButton.right + 1, 0, kPlayButton.left - 1, kTopRowBottom}},
    {Area::Block_1, kBlockPanel[0].box},
    {Area::Block_2, kBlockPanel[1].box},
    // The rest of the top of the screen, down to the panels' bottom.
    {Area::Ignored, {0, 0, kScreenRight, kBlockPanel[0].box.bottom}},
    {Area::Scroll_Bar, kScrollBar},
    // From the pending dot's reach to the right edge, the mark rows' height.
    {Area::Mark_Panel,
     {kPendingDot.x - kPendingDotReach, kMarkButton[0].box.top, kScreenRight,
      kMarkButton[1].box.bottom}},
    {Area::Zoom, {kZoomIn.box.left, kZoomIn.box.top, kZoomOut.box.right, kZoomOut.box.bottom}},
};

inline constexpr bool Inside(const Rect& r, uint16_t X, uint16_t Y) {
  return r.left <= X && X <= r.right && r.top <= Y && Y <= r.bottom;
}

// The area a press at (X, Y) goes to.
inline constexpr Area Area_At(uint16_t X, uint16_t Y) {
  for (const Hit_Area& h : kHitAreas) {
    if (Inside(h.r, X, Y)) return h.area;
  }
  return Area::Nothing;
}

}  // namespace malvix
