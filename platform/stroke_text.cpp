#include "platform/stroke_text.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace pc {

namespace {

// The character size scales of both fonts, in 1/42 pixel per font unit.
// Both fonts have a cap height of 21 units, so yNum / 2 is the cap height in
// pixels. The editor's screen was laid out against these:
//  - small 4: button labels up to "Reverse" fit 40 pixels across and 7 high;
//  - small 6: the stacked "Zoom" letters need caps of at most 10 pixels,
//    which also keeps "1 Begin:", the time readouts, "Block (1)" and In/Out
//    inside their boxes;
//  - small 4 < 5 < 6 < 7 grow visibly (the "Zoom" letters); the "Z" at 7
//    has 14-pixel caps, filling the zoom column's height above its baseline;
//  - triplex 1: the title box is textwidth("Vuroz Ediv Oradav") + 6 < 169
//    pixels wide and textheight + 5 (19..22) pixels high, hence a narrow
//    horizontal scale (0.5) under caps of 16 pixels.
// The remaining sizes continue the progressions.
constexpr int kTriplexRow = 0;
constexpr int kSmallRow = 1;
constexpr std::array<std::array<StrokeScale, kMaxCharSize>, 2> kStrokeScales = {{
    {{
        // Triplex: xNum, yNum by size.
        {21, 32},    // 1
        {28, 42},    // 2
        {35, 52},    // 3
        {42, 64},    // 4
        {49, 74},    // 5
        {56, 84},    // 6
        {70, 106},   // 7
        {84, 128},   // 8
        {105, 160},  // 9
        {126, 192},  // 10
    }},
    {{
        // Small: xNum, yNum by size.
        {8, 8},    // 1
        {10, 10},  // 2
        {12, 12},  // 3
        {14, 14},  // 4
        {17, 17},  // 5
        {20, 20},  // 6
        {28, 28},  // 7
        {36, 36},  // 8
        {44, 44},  // 9
        {56, 56},  // 10
    }},
}};

// units * num / kStrokeScaleDen, rounded to the nearest integer with halves
// away from zero, so that a shape and its mirror image round alike.
int scaleUnits(int units, int num) {
  const long v = static_cast<long>(units) * num;
  const long rounded = (std::labs(v) * 2 + kStrokeScaleDen) / (2 * kStrokeScaleDen);
  return static_cast<int>(v < 0 ? -rounded : rounded);
}

bool printable(char c) {
  return c >= 32 && c <= 126;
}

const StrokeGlyph& glyphFor(const StrokeFont& font, char c) {
  return font.glyphs[static_cast<std::size_t>(c - 32)];
}

int advanceUnits(const StrokeFont& font, std::string_view text) {
  int units = 0;
  for (char c : text) {
    if (!printable(c)) continue;
    const StrokeGlyph& g = glyphFor(font, c);
    units += g.right - g.left;
  }
  return units;
}

// The low end of an extent of the given length placed at anchor: the anchor
// is its low end (0), its centre (1) or its high end (2).
enum Anchor { kAnchorLow = 0, kAnchorCentre = 1, kAnchorHigh = 2 };
int lowEnd(int anchor, int length, int how) {
  switch (how) {
    case kAnchorCentre:
      return anchor - length / 2;
    case kAnchorHigh:
      return anchor - length;
    default:
      return anchor;
  }
}

// The library's justification values as anchors on the screen axes.
int anchorForX(int hjust) {
  switch (hjust) {
    case kCenterText:
      return kAnchorCentre;
    case kRightText:
      return kAnchorHigh;
    default:
      return kAnchorLow;
  }
}
int anchorForY(int vjust) {
  switch (vjust) {
    case kVCenterText:
      return kAnchorCentre;
    case kTopText:
      return kAnchorLow;
    default:
      return kAnchorHigh;
  }
}

}  // namespace

StrokeScale strokeScale(int fontId, int size) {
  const auto& table = kStrokeScales[fontId == kTriplexFontId ? kTriplexRow : kSmallRow];
  const int clamped = std::clamp(size, kMinCharSize, kMaxCharSize);
  return table[static_cast<std::size_t>(clamped - 1)];
}

int strokeTextWidth(const StrokeFont& font, int size, std::string_view text) {
  return scaleUnits(advanceUnits(font, text), strokeScale(font.id, size).xNum);
}

int strokeTextHeight(const StrokeFont& font, int size) {
  return scaleUnits(font.capHeight, strokeScale(font.id, size).yNum);
}

void drawStrokeText(const StrokeFont& font, int size, int direction, int hjust, int vjust, int x,
                    int y, std::string_view text, const LineFn& line) {
  const StrokeScale scale = strokeScale(font.id, size);
  const int width = strokeTextWidth(font, size, text);
  const int height = strokeTextHeight(font, size);
  const bool vertical = direction == kVertDir;

  // The origin: where the baseline starts. Horizontally the text spans
  // [originX, originX + width] with its cap band [originY - height, originY];
  // vertically it spans [originY - width, originY] with its cap band
  // [originX - height, originX].
  int originX = 0;
  int originY = 0;
  if (!vertical) {
    originX = lowEnd(x, width, anchorForX(hjust));
    originY = lowEnd(y, height, anchorForY(vjust)) + height;
  } else {
    originX = lowEnd(x, height, anchorForX(hjust)) + height;
    originY = lowEnd(y, width, anchorForY(vjust)) + width;
  }

  // Positions are computed from the pen position in font units, so rounding
  // never accumulates along the string.
  auto toScreen = [&](int along, int across, int& sx, int& sy) {
    const int a = scaleUnits(along, scale.xNum);
    const int c = scaleUnits(across, scale.yNum);
    if (!vertical) {
      sx = originX + a;
      sy = originY + c;
    } else {
      sx = originX + c;
      sy = originY - a;
    }
  };

  int pen = 0;
  for (char ch : text) {
    if (!printable(ch)) continue;
    const StrokeGlyph& g = glyphFor(font, ch);
    for (const auto& stroke : g.strokes) {
      int x1 = 0;
      int y1 = 0;
      toScreen(pen + stroke.front().first - g.left, stroke.front().second, x1, y1);
      if (stroke.size() == 1) line(x1, y1, x1, y1);
      for (std::size_t i = 1; i < stroke.size(); ++i) {
        int x2 = 0;
        int y2 = 0;
        toScreen(pen + stroke[i].first - g.left, stroke[i].second, x2, y2);
        line(x1, y1, x2, y2);
        x1 = x2;
        y1 = y2;
      }
    }
    pen += g.right - g.left;
  }
}

int bitmapTextWidth(int size, std::string_view text) {
  return 8 * std::max(size, 1) * static_cast<int>(text.size());
}

int bitmapTextHeight(int size) {
  return 8 * std::max(size, 1);
}

void drawBitmapText(int size, int direction, int hjust, int vjust, int x, int y,
                    std::string_view text, const PlotFn& plot) {
  const int n = std::max(size, 1);
  const int width = bitmapTextWidth(n, text);
  const int height = bitmapTextHeight(n);
  const bool vertical = direction == kVertDir;

  // Whole pixels: an extent of length L placed with its high end at the
  // anchor covers anchor - L + 1 .. anchor.
  auto firstPixel = [](int anchor, int length, int how) {
    return how == kAnchorHigh ? anchor - length + 1 : lowEnd(anchor, length, how);
  };
  const int left = firstPixel(x, vertical ? height : width, anchorForX(hjust));
  const int top = firstPixel(y, vertical ? width : height, anchorForY(vjust));
  const int bottom = top + (vertical ? width : height) - 1;

  int cell = 0;
  for (char ch : text) {
    const unsigned char* rows = kDefaultFont8x8[static_cast<unsigned char>(ch)];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if ((rows[row] & (0x80 >> col)) == 0) continue;
        // Font pixel (col, row) of the cell'th character, as an n x n block.
        const int along = (cell * 8 + col) * n;
        const int across = row * n;
        for (int dy = 0; dy < n; ++dy) {
          for (int dx = 0; dx < n; ++dx) {
            if (!vertical) {
              plot(left + along + dx, top + across + dy);
            } else {
              plot(left + across + dy, bottom - along - dx);
            }
          }
        }
      }
    }
    ++cell;
  }
}

}  // namespace pc
