// The built-in fonts: the generated font images and bitmap fonts, the image
// parser, and text measuring and drawing against the editor's screen layout.
#include "platform/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/stroke_text.hpp"

namespace pc {
namespace {

const StrokeFont& triplex() {
  static const StrokeFont font = *parseStrokeFontImage(triplex_font_far, triplex_font_far_size);
  return font;
}
const StrokeFont& small() {
  static const StrokeFont font = *parseStrokeFontImage(small_font_far, small_font_far_size);
  return font;
}
const StrokeFont& fontById(int id) {
  return id == kTriplexFontId ? triplex() : small();
}

struct Box {
  int x1 = INT_MAX;
  int y1 = INT_MAX;
  int x2 = INT_MIN;
  int y2 = INT_MIN;
  void add(int x, int y) {
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
  }
  bool empty() const { return x1 > x2; }
};

Box strokeBox(const StrokeFont& font, int size, int dir, int hjust, int vjust, int x, int y,
              std::string_view text) {
  Box box;
  drawStrokeText(font, size, dir, hjust, vjust, x, y, text, [&](int x1, int y1, int x2, int y2) {
    box.add(x1, y1);
    box.add(x2, y2);
  });
  return box;
}

// ---------------------------------------------------------------------------
// Font images.

TEST(FontImages, BothImagesParseWithTheirIdsAndMetrics) {
  struct Image {
    const unsigned char* image;
    std::size_t size;
    int id;
  };
  for (const auto& [image, size, id] : {Image{triplex_font_far, triplex_font_far_size, 1},
                                        Image{small_font_far, small_font_far_size, 2}}) {
    SCOPED_TRACE(id);
    const auto font = parseStrokeFontImage(image, size);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->id, id);
    EXPECT_EQ(font->capHeight, 21);  // Hershey capitals: 21 units from top to baseline
    EXPECT_EQ(font->descent, 7);
    // The image's own size field matches what was linked in.
    EXPECT_EQ(image[12] | image[13] << 8 | image[14] << 16 | image[15] << 24,
              static_cast<int>(size));
    // Space: an advance and no ink; every other character has ink.
    EXPECT_TRUE(font->glyphs[0].strokes.empty());
    EXPECT_GT(font->glyphs[0].right - font->glyphs[0].left, 0);
    for (int c = 33; c <= 126; ++c) EXPECT_FALSE(font->glyphs[c - 32].strokes.empty()) << c;
  }
}

TEST(FontImages, SmallHIsConvertedExactly) {
  // Simplex 'H': bearings -11/11, two stems from the cap top to the baseline
  // and a crossbar, with the baseline moved to y = 0.
  const StrokeGlyph& h = small().glyphs['H' - 32];
  EXPECT_EQ(h.left, -11);
  EXPECT_EQ(h.right, 11);
  using Stroke = std::vector<std::pair<int, int>>;
  const std::vector<Stroke> expected = {
      {{-7, -21}, {-7, 0}}, {{7, -21}, {7, 0}}, {{-7, -11}, {7, -11}}};
  EXPECT_EQ(h.strokes, expected);
}

TEST(FontImages, CorruptImagesAreRejected) {
  const std::vector<unsigned char> good(small_font_far, small_font_far + small_font_far_size);
  ASSERT_TRUE(parseStrokeFontImage(good.data(), good.size()).has_value());
  const std::size_t all = good.size();
  const std::size_t bang = good[18] | good[19] << 8;  // the record of '!'

  auto set = [](std::size_t at, unsigned char value) {
    return [=](std::vector<unsigned char>& b) { b[at] = value; };
  };
  auto setTotal = [](std::size_t total) {
    return [=](std::vector<unsigned char>& b) {
      for (std::size_t i = 0; i < 4; ++i) b[12 + i] = static_cast<unsigned char>(total >> (8 * i));
    };
  };
  auto keep = [](std::vector<unsigned char>&) {};
  struct Case {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> corrupt;
    std::size_t maxBytes;
  };
  const Case cases[] = {
      {"bad magic", set(0, 'X'), all},
      {"bad magic, last byte", set(3, 'G'), all},
      {"wrong version", set(4, 2), all},
      {"wrong first code", set(6, 33), all},
      {"wrong glyph count", set(7, 94), all},
      {"zero cap height", set(8, 0), all},
      {"reserved bytes set", set(10, 1), all},
      {"truncated by one byte", keep, all - 1},
      {"truncated to the header", keep, 16},
      {"shorter than a header", keep, 15},
      {"size field below the glyph directory", setTotal(200), all},
      {"size field beyond the bytes given", setTotal(all + 1), all},
      {"size field cutting the last glyph", setTotal(all - 1), all},
      {"glyph offset into the directory", set(18, 0), all},
      {"glyph offset past the end", set(16 + 2 * 94 + 1, 0xFF), all},
      {"stroke without points", set(bang + 3, 0), all},
      {"negative advance", set(bang, 0x7F), all},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = good;
    bytes.push_back(0);  // room for a parser that reads one byte too far
    c.corrupt(bytes);
    EXPECT_FALSE(parseStrokeFontImage(bytes.data(), c.maxBytes).has_value()) << c.name;
  }
  EXPECT_FALSE(parseStrokeFontImage(nullptr, all).has_value());
}

// ---------------------------------------------------------------------------
// The editor's screen layout.

TEST(StrokeLayout, TextsFitTheirBoxes) {
  struct Case {
    int font;
    int size;
    const char* text;
    int maxWidth;
    int maxHeight;
  };
  const Case cases[] = {
      // Tool buttons, 46 pixels wide, 11 high.
      {kSmallFontId, 4, "Erase", 40, 7},
      {kSmallFontId, 4, "Delete", 40, 7},
      {kSmallFontId, 4, "Copy", 40, 7},
      {kSmallFontId, 4, "Move", 40, 7},
      {kSmallFontId, 4, "Reverse", 40, 7},
      // Status bar.
      {kSmallFontId, 4, "123456 Bits, 1:23.4567", 640, 9},
      // Markers, readouts, block title, In / Out.
      {kSmallFontId, 6, "1 Begin:", 78, 14},
      {kSmallFontId, 6, "2 Begin:", 78, 14},
      {kSmallFontId, 6, "Start:", 59, 14},
      {kSmallFontId, 6, "0:00.000", 76, 14},
      {kSmallFontId, 6, "1:23.456", 76, 14},
      {kSmallFontId, 6, "Block (1)", 95, 14},
      {kSmallFontId, 6, "In", 38, 14},
      {kSmallFontId, 6, "Out", 38, 14},
      // The stacked "Zoom".
      {kSmallFontId, 7, "Z", 32, INT_MAX},
      {kSmallFontId, 6, "o", 32, 10},
      {kSmallFontId, 5, "o", 32, 10},
      {kSmallFontId, 4, "m", 32, 10},
      // Title box.
      {kTriplexFontId, 1, "Vuroz Ediv Oradav", 162, 17},
  };
  for (const Case& c : cases) {
    const StrokeFont& font = fontById(c.font);
    EXPECT_LE(strokeTextWidth(font, c.size, c.text), c.maxWidth) << c.text << " size " << c.size;
    EXPECT_LE(strokeTextHeight(font, c.size), c.maxHeight) << c.text << " size " << c.size;
  }
}

TEST(StrokeLayout, DrawnTextsStayInsideTheirFrames) {
  // Frames are drawn on their edge pixels, so the ink must stay strictly
  // inside. Where only the horizontal placement is fixed by the layout, the
  // text is drawn on baseline 100 and its frame is open at the top and
  // bottom. The tool buttons leave a single pixel below the baseline, so
  // their descenders ("Copy") may reach the bottom frame line; only their
  // caps are checked.
  constexpr int kNoLow = INT_MIN;   // no frame on the left or top
  constexpr int kNoHigh = INT_MAX;  // no frame on the right or bottom
  struct Case {
    int size;
    int hjust;
    int x;
    int baseline;
    const char* text;
    int left;
    int right;
    int top;
    int bottom;
  };
  const Case cases[] = {
      {4, kLeftText, 4, 33, "Erase", 0, 45, 25, kNoHigh},
      {4, kLeftText, 54, 33, "Delete", 50, 95, 25, kNoHigh},
      {4, kLeftText, 104, 33, "Copy", 100, 145, 25, kNoHigh},
      {4, kLeftText, 154, 33, "Move", 150, 195, 25, kNoHigh},
      {4, kLeftText, 204, 33, "Reverse", 200, 245, 25, kNoHigh},
      {4, kLeftText, 4, 96, "123456 Bits, 1:23.4567", 0, 639, 86, 99},
      {6, kRightText, 380, 100, "1 Begin:", 300, kNoHigh, kNoLow, kNoHigh},
      {6, kRightText, 560, 100, "2 Begin:", 480, kNoHigh, kNoLow, kNoHigh},
      {6, kRightText, 200, 100, "Start:", 140, kNoHigh, kNoLow, kNoHigh},
      {6, kLeftText, 202, 100, "0:00.000", kNoLow, 280, kNoLow, kNoHigh},
      {6, kLeftText, 382, 100, "1:23.456", kNoLow, 460, kNoLow, kNoHigh},
      {6, kLeftText, 562, 100, "1:23.456", kNoLow, 639, kNoLow, kNoHigh},
      {6, kLeftText, 204, 15, "Block (1)", 200, 300, 0, 20},
      {6, kCenterText, 60, 295, "In", 40, 80, 280, 300},
      {6, kCenterText, 60, 325, "Out", 40, 80, 310, 330},
  };
  for (const Case& c : cases) {
    const Box box =
        strokeBox(small(), c.size, kHorizDir, c.hjust, kBottomText, c.x, c.baseline, c.text);
    ASSERT_FALSE(box.empty()) << c.text;
    EXPECT_GT(box.x1, c.left) << c.text;
    EXPECT_LT(box.x2, c.right) << c.text;
    EXPECT_GT(box.y1, c.top) << c.text;
    EXPECT_LT(box.y2, c.bottom) << c.text;
  }
}

TEST(StrokeLayout, ZoomLettersGrowAndStackWithoutOverlap) {
  struct Letter {
    int size;
    int baseline;
    const char* text;
  };
  const Letter letters[] = {{7, 295, "Z"}, {6, 305, "o"}, {5, 315, "o"}, {4, 325, "m"}};
  int previousBottom = INT_MIN;
  int previousHeight = 0;
  int previousWidth = 0;
  for (const Letter& l : letters) {
    const Box box =
        strokeBox(small(), l.size, kHorizDir, kCenterText, kBottomText, 18, l.baseline, l.text);
    EXPECT_GT(box.x1, 0) << l.size;
    EXPECT_LT(box.x2, 34) << l.size;
    EXPECT_GT(box.y1, previousBottom) << l.size;
    previousBottom = box.y2;
  }
  // Sizes 4 < 5 < 6 < 7: caps and the same letter both get bigger.
  for (int size = 4; size <= 7; ++size) {
    const int height = strokeTextHeight(small(), size);
    const int width = strokeTextWidth(small(), size, "o");
    EXPECT_GT(height, previousHeight) << size;
    EXPECT_GT(width, previousWidth) << size;
    previousHeight = height;
    previousWidth = width;
  }
}

TEST(StrokeLayout, TitleFitsItsBox) {
  const int boxRight = strokeTextWidth(triplex(), 1, "Vuroz Ediv Oradav") + 6;
  const int boxBottom = strokeTextHeight(triplex(), 1) + 5;
  EXPECT_LT(boxRight, 169);
  EXPECT_GE(boxBottom, 19);
  EXPECT_LE(boxBottom, 22);
  for (const auto& [x, y] : {std::pair{5, 17}, std::pair{6, 18}}) {
    const Box box =
        strokeBox(triplex(), 1, kHorizDir, kLeftText, kBottomText, x, y, "Malvix Demo v1.1");
    EXPECT_GT(box.x1, 0);
    EXPECT_LT(box.x2, boxRight);
    EXPECT_GT(box.y1, 0);
    EXPECT_LT(box.y2, boxBottom);
  }
}

TEST(StrokeLayout, SizesGrowInBothFonts) {
  for (int id : {kTriplexFontId, kSmallFontId}) {
    for (int size = 2; size <= 10; ++size) {
      EXPECT_GT(strokeTextHeight(fontById(id), size), strokeTextHeight(fontById(id), size - 1))
          << id << " " << size;
      EXPECT_GT(strokeTextWidth(fontById(id), size, "Wave"),
                strokeTextWidth(fontById(id), size - 1, "Wave"))
          << id << " " << size;
    }
  }
}

// ---------------------------------------------------------------------------
// Measuring and placing stroked text, with a font whose glyphs fill their
// cells exactly so that ink and layout boxes coincide.

StrokeFont cellFont() {
  StrokeFont font;
  font.id = kSmallFontId;
  font.capHeight = 21;
  font.descent = 7;
  for (auto& g : font.glyphs) {
    g.left = -5;
    g.right = 5;
    g.strokes = {{{-5, -21}, {5, -21}, {5, 0}, {-5, 0}, {-5, -21}}};
  }
  font.glyphs[0].strokes.clear();  // space
  // 'P' marks the pen start (left end of the baseline), 'T' the cap top.
  font.glyphs['P' - 32].strokes = {{{-5, 0}}};
  font.glyphs['T' - 32].strokes = {{{-5, -21}, {5, -21}}};
  return font;
}

TEST(StrokeText, WidthSumsScaledAdvancesAndSkipsUnprintables) {
  const StrokeFont font = cellFont();
  // Size 7 is 28/42 pixel per unit: 10-unit advances, 21-unit caps.
  EXPECT_EQ(strokeTextHeight(font, 7), 14);
  EXPECT_EQ(strokeTextWidth(font, 7, "HHH"), 20);
  EXPECT_EQ(strokeTextWidth(font, 7, "H\x01H\x7FH\n"), 20);
  EXPECT_EQ(strokeTextWidth(font, 7, ""), 0);
  // Rounded once over the string, not per character: 7 * 10 * 8/42 = 13.3.
  EXPECT_EQ(strokeTextWidth(font, 1, "HHHHHHH"), 13);
  // Sizes outside 1..10 are clamped.
  EXPECT_EQ(strokeTextHeight(font, 0), strokeTextHeight(font, 1));
  EXPECT_EQ(strokeTextHeight(font, 11), strokeTextHeight(font, 10));
}

TEST(StrokeText, JustificationInBothDirections) {
  const StrokeFont font = cellFont();
  // "HHH" at size 7 is 20 pixels long and 14 high, placed at (100, 50).
  struct Case {
    int dir;
    int hjust;
    int vjust;
    Box expected;
  };
  const Case cases[] = {
      {kHorizDir, kLeftText, kBottomText, {100, 36, 120, 50}},
      {kHorizDir, kCenterText, kBottomText, {90, 36, 110, 50}},
      {kHorizDir, kRightText, kBottomText, {80, 36, 100, 50}},
      {kHorizDir, kLeftText, kVCenterText, {100, 43, 120, 57}},
      {kHorizDir, kLeftText, kTopText, {100, 50, 120, 64}},
      {kHorizDir, kRightText, kTopText, {80, 50, 100, 64}},
      // Vertical: the cap band is the x extent, the length the y extent.
      {kVertDir, kLeftText, kBottomText, {100, 30, 114, 50}},
      {kVertDir, kCenterText, kBottomText, {93, 30, 107, 50}},
      {kVertDir, kRightText, kBottomText, {86, 30, 100, 50}},
      {kVertDir, kLeftText, kVCenterText, {100, 40, 114, 60}},
      {kVertDir, kLeftText, kTopText, {100, 50, 114, 70}},
      {kVertDir, kRightText, kTopText, {86, 50, 100, 70}},
  };
  for (const Case& c : cases) {
    const Box box = strokeBox(font, 7, c.dir, c.hjust, c.vjust, 100, 50, "HHH");
    EXPECT_EQ(std::tie(box.x1, box.y1, box.x2, box.y2),
              std::tie(c.expected.x1, c.expected.y1, c.expected.x2, c.expected.y2))
        << "dir " << c.dir << " hjust " << c.hjust << " vjust " << c.vjust;
  }
}

TEST(StrokeText, VerticalTextReadsUpwardsWithTopsToTheLeft) {
  const StrokeFont font = cellFont();
  // Horizontal reference: the pen start of the second character is one
  // advance (7 pixels at size 7) to the right; caps are on top.
  Box p = strokeBox(font, 7, kHorizDir, kLeftText, kBottomText, 100, 50, " P");
  EXPECT_EQ(std::pair(p.x1, p.y1), std::pair(107, 50));
  Box t = strokeBox(font, 7, kHorizDir, kLeftText, kBottomText, 100, 50, "T");
  EXPECT_EQ(std::tie(t.x1, t.x2, t.y1, t.y2), std::make_tuple(100, 107, 36, 36));

  // Vertical with the baseline side at x = 100 and the first character's
  // bottom at y = 50: the second character sits above the first...
  p = strokeBox(font, 7, kVertDir, kRightText, kBottomText, 100, 50, " P");
  EXPECT_EQ(std::pair(p.x1, p.y1), std::pair(100, 43));
  // ...and the cap top lies to the left of the baseline.
  t = strokeBox(font, 7, kVertDir, kRightText, kBottomText, 100, 50, "T");
  EXPECT_EQ(std::tie(t.x1, t.x2, t.y1, t.y2), std::make_tuple(86, 86, 43, 50));
}

TEST(StrokeText, RealGlyphsAreDrawnThroughTheLineCallback) {
  // Small 'H' at size 6 (20/42): stems at -7 and 7 units from a left bearing
  // of -11, i.e. 4 and 18 units in, cap 10 pixels.
  std::set<std::tuple<int, int, int, int>> lines;
  drawStrokeText(small(), 6, kHorizDir, kLeftText, kBottomText, 10, 40, "H",
                 [&](int x1, int y1, int x2, int y2) {
                   lines.insert({x1, y1, x2, y2});
                 });
  const std::set<std::tuple<int, int, int, int>> expected = {
      {12, 30, 12, 40}, {19, 30, 19, 40}, {12, 35, 19, 35}};
  EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------------------
// Bitmap fonts.

bool blank(const unsigned char* rows, int height) {
  return std::all_of(rows, rows + height, [](unsigned char r) { return r == 0; });
}

TEST(BitmapFonts, KnownGlyphsInCodePage437Order) {
  for (const auto& [name, glyph, height] :
       {std::tuple{"8x8", +[](int c) { return kDefaultFont8x8[c]; }, 8},
        std::tuple{"8x14", +[](int c) { return kConsoleFont8x14[c]; }, 14}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(blank(glyph(' '), height));
    EXPECT_TRUE(blank(glyph(0), height));
    for (int c : {int{'A'}, int{'a'}, int{'0'}, int{'~'}, 0x82 /* e acute */, 0xE1 /* sharp s */})
      EXPECT_FALSE(blank(glyph(c), height)) << c;
    EXPECT_NE(std::memcmp(glyph('e'), glyph(0x82), static_cast<std::size_t>(height)), 0);
    // Full block.
    EXPECT_TRUE(
        std::all_of(glyph(0xDB), glyph(0xDB) + height, [](unsigned char r) { return r == 0xFF; }));
    // Box drawing: the vertical line is the same in every row so that it
    // joins up; the horizontal line runs the full width somewhere.
    const unsigned char* vertical = glyph(0xB3);
    EXPECT_NE(vertical[0], 0);
    EXPECT_TRUE(std::all_of(vertical, vertical + height,
                            [&](unsigned char r) { return r == vertical[0]; }));
    const unsigned char* horizontal = glyph(0xC4);
    EXPECT_NE(std::find(horizontal, horizontal + height, 0xFF), horizontal + height);
    EXPECT_EQ(std::count(horizontal, horizontal + height, 0), height - 1);
  }
}

using Pixels = std::set<std::pair<int, int>>;

Pixels bitmapPixels(int size, int dir, int hjust, int vjust, int x, int y, std::string_view text) {
  Pixels pixels;
  drawBitmapText(size, dir, hjust, vjust, x, y, text, [&](int px, int py) {
    pixels.insert({px, py});
  });
  return pixels;
}

TEST(BitmapText, SizeScalesEachPixelToABlock) {
  EXPECT_EQ(bitmapTextWidth(1, "abc"), 24);
  EXPECT_EQ(bitmapTextWidth(3, "abc"), 72);
  EXPECT_EQ(bitmapTextHeight(2), 16);
  const Pixels one = bitmapPixels(1, kHorizDir, kLeftText, kTopText, 0, 0, "A");
  ASSERT_FALSE(one.empty());
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(one.count({col, row}) == 1, (kDefaultFont8x8['A'][row] & (0x80 >> col)) != 0);
  Pixels expected;
  for (const auto& [px, py] : one)
    for (int d = 0; d < 4; ++d) expected.insert({2 * px + d % 2, 2 * py + d / 2});
  EXPECT_EQ(bitmapPixels(2, kHorizDir, kLeftText, kTopText, 0, 0, "A"), expected);
}

TEST(BitmapText, JustificationInBothDirections) {
  // Two full blocks at size 2: 32 x 16 pixels, placed at (100, 50).
  const std::string blocks = "\xDB\xDB";
  struct Case {
    int dir;
    int hjust;
    int vjust;
    Box expected;
  };
  const Case cases[] = {
      {kHorizDir, kLeftText, kTopText, {100, 50, 131, 65}},
      {kHorizDir, kCenterText, kTopText, {84, 50, 115, 65}},
      {kHorizDir, kRightText, kTopText, {69, 50, 100, 65}},
      {kHorizDir, kLeftText, kVCenterText, {100, 42, 131, 57}},
      {kHorizDir, kLeftText, kBottomText, {100, 35, 131, 50}},
      {kVertDir, kLeftText, kTopText, {100, 50, 115, 81}},
      {kVertDir, kCenterText, kTopText, {92, 50, 107, 81}},
      {kVertDir, kRightText, kTopText, {85, 50, 100, 81}},
      {kVertDir, kLeftText, kVCenterText, {100, 34, 115, 65}},
      {kVertDir, kLeftText, kBottomText, {100, 19, 115, 50}},
  };
  for (const Case& c : cases) {
    const Pixels pixels = bitmapPixels(2, c.dir, c.hjust, c.vjust, 100, 50, blocks);
    Box box;
    for (const auto& [x, y] : pixels) box.add(x, y);
    EXPECT_EQ(pixels.size(), 512u);
    EXPECT_EQ(std::tie(box.x1, box.y1, box.x2, box.y2),
              std::tie(c.expected.x1, c.expected.y1, c.expected.x2, c.expected.y2))
        << "dir " << c.dir << " hjust " << c.hjust << " vjust " << c.vjust;
  }
}

TEST(BitmapText, VerticalTextIsTheHorizontalTextTurnedCounterClockwise) {
  for (int size : {1, 2}) {
    // Horizontal text with its top-left pixel at (0, 0); vertical text with
    // its bottom-left pixel at (0, 0). Turning counter-clockwise maps (x, y)
    // to (y, -x).
    const Pixels horizontal = bitmapPixels(size, kHorizDir, kLeftText, kTopText, 0, 0, "Fa7");
    Pixels turned;
    for (const auto& [x, y] : horizontal) turned.insert({y, -x});
    EXPECT_EQ(bitmapPixels(size, kVertDir, kLeftText, kBottomText, 0, 0, "Fa7"), turned) << size;
  }
}

}  // namespace
}  // namespace pc
