// Text in the graphics library's fonts: measuring and drawing strings in the
// stroked fonts (through a line callback) and in the 8 x 8 bitmap default
// font (through a pixel callback), with the library's justification and
// direction settings.
//
// Horizontal text: LEFT puts the text's left end at x, CENTER centres it on
// x, RIGHT puts its right end at x; BOTTOM puts the baseline at y, TOP the cap
// top, VCENTER centres the cap height on y.
//
// Vertical text is turned 90 degrees counter-clockwise: it reads from bottom
// to top with the glyph tops pointing left. Justification then works in the
// screen frame: LEFT/CENTER/RIGHT place the x extent of the rotated text (its
// cap-height band; the baseline is on the right), BOTTOM/VCENTER/TOP place
// its y extent (its length; the first character is at the bottom).
#pragma once

#include <functional>
#include <string_view>

#include "platform/api/graphics.hpp"
#include "platform/fonts.hpp"

namespace pc {

// The library's direction and justification values, as the program passes
// them to settextstyle() and settextjustify(); CENTER_TEXT centres either way.
inline constexpr int kHorizDir = HORIZ_DIR;
inline constexpr int kVertDir = VERT_DIR;
inline constexpr int kLeftText = LEFT_TEXT;  // horizontal justification
inline constexpr int kCenterText = CENTER_TEXT;
inline constexpr int kRightText = RIGHT_TEXT;
inline constexpr int kBottomText = BOTTOM_TEXT;  // vertical justification
inline constexpr int kVCenterText = CENTER_TEXT;
inline constexpr int kTopText = TOP_TEXT;

// The scale of a stroked font at one character size: pixels per font unit,
// xNum / kStrokeScaleDen horizontally and yNum / kStrokeScaleDen vertically.
struct StrokeScale {
  int xNum = 0;
  int yNum = 0;
};
inline constexpr int kStrokeScaleDen = 42;
inline constexpr int kMinCharSize = 1;
inline constexpr int kMaxCharSize = 10;

// The scale for a font id and character size; sizes outside 1..10 are
// clamped, unknown font ids use the small font's scales.
StrokeScale strokeScale(int fontId, int size);

// Stroked fonts. Widths are the scaled sum of the advances (right - left);
// the height is the scaled cap height, whatever the string. Characters
// outside 32..126 are skipped.
int strokeTextWidth(const StrokeFont& font, int size, std::string_view text);
int strokeTextHeight(const StrokeFont& font, int size);

using LineFn = std::function<void(int x1, int y1, int x2, int y2)>;
void drawStrokeText(const StrokeFont& font, int size, int direction, int hjust, int vjust, int x,
                    int y, std::string_view text, const LineFn& line);

// The 8 x 8 bitmap default font; size n draws each font pixel as an n x n
// block. Every character code has a cell, in code page 437. The text covers
// whole pixels: LEFT puts its first column at x, RIGHT its last column;
// TOP puts its first row at y, BOTTOM its last row.
int bitmapTextWidth(int size, std::string_view text);
int bitmapTextHeight(int size);

using PlotFn = std::function<void(int x, int y)>;
void drawBitmapText(int size, int direction, int hjust, int vjust, int x, int y,
                    std::string_view text, const PlotFn& plot);

}  // namespace pc
