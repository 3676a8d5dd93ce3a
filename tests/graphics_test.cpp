// The graphics library, judged by the palette indices it leaves in the
// framebuffer: lines and their styles, rectangles, bars and their fill
// patterns, polygons, ellipses, colours, clipping, modes and text.
#include "platform/api/graphics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/fonts.hpp"
#include "platform/machine.hpp"

namespace pc {
namespace {

using Point = std::pair<int, int>;  // x, y
using Points = std::set<Point>;

// Builds a MachineConfig whose out and err callbacks drop every string, so a Machine built from it
// prints nothing while the tests run.
MachineConfig quiet() {
  MachineConfig c;
  c.out = [](std::string_view) {};
  c.err = [](std::string_view) {};
  return c;
}

// Bounding box with inclusive corners that starts inverted, x1 and y1 at INT_MAX and x2 and y2 at
// INT_MIN, so the first point folded in with min and max sets both corners at once. empty() looks
// only at x, which is enough because ink() always updates x and y together. contains() is false
// everywhere on an empty box. Example: Box{0, 0, 3, 3} holds 16 pixels.
struct Box {
  int x1 = INT_MAX;
  int y1 = INT_MAX;
  int x2 = INT_MIN;
  int y2 = INT_MIN;
  bool empty() const { return x1 > x2; }
  bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Turns a box into text so that EXPECT_EQ on two strings prints both boxes when they differ. Any
// box with x1 > x2 prints "(empty)", whatever its y values are.
std::string show(const Box& b) {
  if (b.empty()) return "(empty)";
  std::ostringstream s;
  s << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
  return s.str();
}

// A machine in the graphics mode the program uses, with the driver and both
// stroked fonts registered as the program registers them.
class Graphics : public ::testing::Test {
 protected:
  // machine_ is built in the initializer list, so it exists before the driver and fonts are
  // registered here. The driver must be registered before initgraph, because initgraph with DETECT
  // and no driver fails with grFileNotFound. These are EXPECTs rather than ASSERTs, so a failed
  // setup is reported and the test body still runs.
  Graphics() : machine_(quiet()) {
    EXPECT_GE(registerfarbgidriver(EGAVGA_driver_far), 0);
    EXPECT_GE(registerfarbgifont(small_font_far), 0);
    EXPECT_GE(registerfarbgifont(triplex_font_far), 0);
    // DETECT lets initgraph choose the driver and mode itself. It writes its choice back through
    // both pointers, so the 0 in mode is only a placeholder input.
    int16_t driver = DETECT;
    int16_t mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(graphresult(), grOk);
  }

  // Reads the palette index straight from the machine's framebuffer rather than through getpixel.
  // The tests' view of the screen therefore does not depend on the library's own read path.
  uint8_t at(int x, int y) { return machine_.video().pixel(x, y); }

  // Every pixel that is not black.
  Points lit() {
    // Scans the whole frame row by row. Points is a std::set, so comparing it with an expected set
    // ignores drawing order and overdraw, and an exact match means no stray pixel was lit
    // anywhere.
    Points points;
    for (int y = 0; y < Video::kHeight; ++y) {
      for (int x = 0; x < Video::kWidth; ++x) {
        if (at(x, y) != 0) points.insert({x, y});
      }
    }
    return points;
  }

  // Bounding box of every lit pixel, built on lit(). It stays empty when the screen is black.
  Box ink() {
    Box box;
    for (const auto& [x, y] : lit()) {
      box.x1 = std::min(box.x1, x);
      box.y1 = std::min(box.y1, y);
      box.x2 = std::max(box.x2, x);
      box.y2 = std::max(box.y2, y);
    }
    return box;
  }

  // Copies the frame in row-major order, so two drawings can be compared pixel for pixel with ==.
  std::vector<uint8_t> screen() {
    std::vector<uint8_t> s;
    for (int y = 0; y < Video::kHeight; ++y) {
      for (int x = 0; x < Video::kWidth; ++x) s.push_back(at(x, y));
    }
    return s;
  }

  // The fixture's only state. Every test built on the fixture starts from the machine in graphics
  // mode with default settings.
  Machine machine_;
};

// The pixels of a one-pixel line from (x1, y1) to (x2, y2): one per step
// along the longer axis, on the pixel nearest the ideal line. Callers keep
// the longer extent odd (or the shorter zero), so no step is a tie.
std::vector<Point> idealLine(int x1, int y1, int x2, int y2) {
  // Each step k moves along an axis by |d|·k/major rounded half up, computed in integers as (2|d|k
  // + major) / (2·major), with the sign restored afterwards. Example for 100,100 → 107,103 (major
  // 7): the y offset is 0 at k=1 (13/14), 1 at k=2 (19/14) and 3 at k=7 (49/14). Rounding the
  // magnitude and then negating keeps a reversed line on the same pixels: the k=2 step of 107,103
  // → 100,100 gives (105,102), the same as k=5 going forwards.
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  const int major = std::max(std::abs(dx), std::abs(dy));
  std::vector<Point> points;
  for (int k = 0; k <= major; ++k) {
    auto along = [&](int d) {
      const int n = (2 * std::abs(d) * k + major) / (2 * major);
      return d < 0 ? -n : n;
    };
    // A single-point line has major 0, so it takes the first branch and never divides by zero.
    points.push_back(major == 0 ? Point{x1, y1} : Point{x1 + along(dx), y1 + along(dy)});
  }
  return points;
}

// ---------------------------------------------------------------------------
// Lines.

TEST_F(Graphics, LinesIncludeBothEndsAndFollowTheNearestPixels) {
  struct Case {
    int x1, y1, x2, y2;
  };
  // The cases cover shallow and steep lines in several directions, both axes, a 45° diagonal and a
  // single point. Each has an odd longer extent, or a zero shorter one, as idealLine requires.
  const Case cases[] = {
      {100, 100, 107, 103},  // shallow, left to right
      {107, 103, 100, 100},  // the same, right to left
      {200, 50, 203, 57},    // steep, downwards
      {300, 84, 291, 80},    // shallow, up and to the left
      {420, 90, 418, 81},    // steep, up and to the left
      {10, 10, 20, 10},      // horizontal
      {30, 15, 30, 5},       // vertical, upwards
      {400, 200, 395, 205},  // diagonal
      {50, 200, 50, 200},    // a single point
  };
  for (const Case& c : cases) {
    // Clears the screen for each case, so lit() sees only this case's line.
    cleardevice();
    setcolor(EGA_LIGHTRED);
    line(c.x1, c.y1, c.x2, c.y2);
    const auto expected = idealLine(c.x1, c.y1, c.x2, c.y2);
    const Points want(expected.begin(), expected.end());
    EXPECT_EQ(lit(), want) << "line " << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    // Both endpoints must be lit, and EGA_LIGHTRED must land as palette index 12.
    EXPECT_EQ(at(c.x1, c.y1), 12);
    EXPECT_EQ(at(c.x2, c.y2), 12);
  }
}

TEST_F(Graphics, LinetoDrawsFromTheCurrentPositionAndMovesIt) {
  // The first lineto must move the current position to (30,20). The second segment therefore
  // starts at that corner, which both segments light.
  moveto(10, 20);
  lineto(30, 20);
  EXPECT_EQ(getx(), 30);
  EXPECT_EQ(gety(), 20);
  lineto(30, 25);
  Points want;
  for (int x = 10; x <= 30; ++x) want.insert({x, 20});
  for (int y = 20; y <= 25; ++y) want.insert({30, y});
  EXPECT_EQ(lit(), want);
}

// The pixels a styled line lights: step k of the thin line is drawn when bit
// 15 - (k mod 16) of the pattern is set, widened across the line's shorter
// axis to the thickness.
Points styledLine(int x1, int y1, int x2, int y2, uint16_t pattern, int thickness) {
  // A line counts as horizontal when |dx| >= |dy|, so a 45° diagonal is widened vertically. t runs
  // from -(thickness/2) to thickness/2: a thickness of 1 gives only t=0, and a thickness of 3
  // gives rows -1, 0 and 1 centred on the thin line.
  const bool horizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
  Points points;
  const auto steps = idealLine(x1, y1, x2, y2);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    // The bit is counted from k=0 of this call, so the pattern is anchored to the line's first
    // pixel, not to the screen. Example with 0xCCCC: steps 0 and 1 are on, 2 and 3 off, then 4 and
    // 5 on again.
    if ((pattern & (0x8000 >> (k % 16))) == 0) continue;
    for (int t = -(thickness / 2); t <= thickness / 2; ++t) {
      const auto [x, y] = steps[k];
      points.insert(horizontal ? Point{x, y + t} : Point{x + t, y});
    }
  }
  return points;
}

TEST_F(Graphics, LineStylesRepeatTheirPatternFromEachLinesFirstPixel) {
  struct Case {
    const char* what;
    int style;
    unsigned upattern;
    int thickness;
    uint16_t pattern;  // what the line must show
    int x1, y1, x2, y2;
  };
  // The x starts such as 101 and 301, and y starts such as 13, lie off multiples of 16. A pattern
  // anchored to screen coordinates would therefore light different pixels from styledLine's.
  const Case cases[] = {
      {"dotted, starting off the 16-pixel grid", DOTTED_LINE, 0, NORM_WIDTH, 0xCCCC, 101, 40, 140,
       40},
      {"dotted, right to left", DOTTED_LINE, 0, NORM_WIDTH, 0xCCCC, 140, 60, 101, 60},
      {"dotted, vertical", DOTTED_LINE, 0, NORM_WIDTH, 0xCCCC, 200, 13, 200, 50},
      {"dotted, sloped", DOTTED_LINE, 0, NORM_WIDTH, 0xCCCC, 250, 20, 291, 35},
      {"user bits", USERBIT_LINE, 0x8F31, NORM_WIDTH, 0x8F31, 301, 10, 340, 10},
      {"user bits, vertical upwards", USERBIT_LINE, 0xF0A5, NORM_WIDTH, 0xF0A5, 350, 60, 350, 21},
      {"solid, thick, horizontal", SOLID_LINE, 0, THICK_WIDTH, 0xFFFF, 100, 100, 120, 100},
      {"solid, thick, vertical", SOLID_LINE, 0, THICK_WIDTH, 0xFFFF, 200, 100, 200, 121},
      {"solid, thick, shallow", SOLID_LINE, 0, THICK_WIDTH, 0xFFFF, 300, 100, 331, 110},
      {"dotted, thick", DOTTED_LINE, 0, THICK_WIDTH, 0xCCCC, 400, 100, 431, 100},
  };
  for (const Case& c : cases) {
    cleardevice();
    setcolor(EGA_YELLOW);
    setlinestyle(c.style, c.upattern, c.thickness);
    ASSERT_EQ(graphresult(), grOk) << c.what;
    linesettingstype settings{};
    getlinesettings(&settings);
    EXPECT_EQ(settings.linestyle, c.style) << c.what;
    // For a built-in style, getlinesettings must report the style's own pattern, 0xCCCC for dotted
    // and 0xFFFF for solid, not the 0 passed in; for USERBIT_LINE it must report the given bits.
    EXPECT_EQ(settings.upattern, c.pattern) << c.what;
    EXPECT_EQ(settings.thickness, c.thickness) << c.what;
    line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(lit(), styledLine(c.x1, c.y1, c.x2, c.y2, c.pattern, c.thickness)) << c.what;
    // Every lit pixel, thick or thin, must be index 14, the value EGA_YELLOW is drawn as.
    for (const auto& [x, y] : lit()) ASSERT_EQ(at(x, y), 14) << c.what;
  }
}

TEST_F(Graphics, EachSegmentOfAPathStartsThePatternAfresh) {
  setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
  moveto(100, 100);
  lineto(105, 100);  // six pixels: on on off off on on
  lineto(105, 110);  // starts again at its own first pixel
  // The dotted pattern restarts on the second segment. Were the count carried on instead,
  // (105,101) would be step 7, an off bit, but a restarted pattern makes it step 1, an on bit.
  Points want = styledLine(100, 100, 105, 100, 0xCCCC, 1);
  const Points second = styledLine(105, 100, 105, 110, 0xCCCC, 1);
  want.insert(second.begin(), second.end());
  EXPECT_EQ(lit(), want);
}

TEST_F(Graphics, BadLineSettingsAreRefusedAndKeepTheOldOnes) {
  setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
  for (const auto& [style, thickness] :
       {std::pair{5, NORM_WIDTH}, std::pair{-1, NORM_WIDTH}, std::pair{SOLID_LINE, 2}}) {
    setlinestyle(style, 0, thickness);
    EXPECT_EQ(graphresult(), grError) << style << " " << thickness;
    linesettingstype settings{};
    getlinesettings(&settings);
    EXPECT_EQ(settings.linestyle, DOTTED_LINE);
    EXPECT_EQ(settings.thickness, NORM_WIDTH);
  }
}

// ---------------------------------------------------------------------------
// Rectangles and bars.

TEST_F(Graphics, RectangleOutlinesItsEdgesInclusively) {
  // The second tuple gives the same corners in reverse order, and the expected set is the same, so
  // rectangle must accept its corners in either order.
  for (const auto& [l, t, r, b] : {std::tuple{10, 20, 30, 40}, std::tuple{30, 40, 10, 20}}) {
    cleardevice();
    setcolor(EGA_MAGENTA);
    rectangle(l, t, r, b);
    Points want;
    for (int x = 10; x <= 30; ++x) want.insert({{x, 20}, {x, 40}});
    for (int y = 20; y <= 40; ++y) want.insert({{10, y}, {30, y}});
    EXPECT_EQ(lit(), want) << l << "," << t << "," << r << "," << b;
    EXPECT_EQ(at(10, 20), 5);
    EXPECT_EQ(at(30, 40), 5);
  }
}

TEST_F(Graphics, BarFillsInclusivelyWithThePatternAnchoredToTheScreen) {
  // Walks every fill pattern from EMPTY_FILL to CLOSE_DOT_FILL. This relies on those constants
  // being consecutive integers that also index kFillPatterns.
  for (int pattern = EMPTY_FILL; pattern <= CLOSE_DOT_FILL; ++pattern) {
    cleardevice();
    setcolor(EGA_WHITE);  // a bar has no outline: white must not appear
    setfillstyle(SOLID_FILL, EGA_LIGHTBLUE);
    // A solid light-blue bar (index 9) drawn first lets the test tell pixels the patterned bar
    // wrote as 0 from pixels it never touched.
    bar(10, 18, 40, 48);
    setfillstyle(pattern, EGA_LIGHTRED);
    ASSERT_EQ(graphresult(), grOk);
    bar(13, 21, 36, 44);  // starts off the 8-pixel grid both ways
    const auto& rows = kFillPatterns[static_cast<std::size_t>(pattern)];
    // The scan reaches three pixels past the outer bar on each side, so any spill beyond it shows
    // as a non-zero pixel where 0 is expected.
    for (int y = 15; y <= 51; ++y) {
      for (int x = 7; x <= 43; ++x) {
        uint8_t want = 0;
        if (x >= 13 && x <= 36 && y >= 21 && y <= 44) {
          // The pattern is indexed by screen coordinates, not from the bar's corner: row y & 7,
          // bit 0x80 >> (x & 7). Example: the inner bar's corner (13,21) reads row 5, bit 0x04. A
          // clear bit must write 0 over the blue rather than let it show through.
          want = (rows[static_cast<std::size_t>(y & 7)] & (0x80 >> (x & 7))) ? 12 : 0;
        } else if (x >= 10 && x <= 40 && y >= 18 && y <= 48) {
          want = 9;  // the first bar's edge, untouched
        }
        ASSERT_EQ(at(x, y), want) << "pattern " << pattern << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(Graphics, FillPatternRowsAndBitsAreReadAsDocumented) {
  // Bit 7 of a pattern row is the pixel where x & 7 == 0, and row 0 is where
  // y & 7 == 0: the slashes lean the way their names say.
  struct Case {
    int pattern;
    int x, y;
    bool on;
  };
  // Each case checks one pixel of a known pattern inside a bar covering 0..31 both ways, lit in
  // EGA_GREEN (index 2) or left at 0. The points on rows 8 and 16 show that row 0 of the pattern
  // falls on multiples of 8.
  const Case cases[] = {
      {LINE_FILL, 21, 8, true},       {LINE_FILL, 21, 10, false},     {LTSLASH_FILL, 7, 16, true},
      {LTSLASH_FILL, 6, 16, false},   {LTSLASH_FILL, 0, 23, true},    {LTBKSLASH_FILL, 8, 8, true},
      {LTBKSLASH_FILL, 15, 15, true}, {LTBKSLASH_FILL, 15, 8, false}, {HATCH_FILL, 3, 16, true},
      {HATCH_FILL, 3, 17, false},     {HATCH_FILL, 16, 17, true},     {INTERLEAVE_FILL, 8, 8, true},
      {INTERLEAVE_FILL, 9, 8, false}, {INTERLEAVE_FILL, 9, 9, true},  {WIDE_DOT_FILL, 16, 16, true},
      {WIDE_DOT_FILL, 20, 18, true},  {WIDE_DOT_FILL, 17, 16, false}, {CLOSE_DOT_FILL, 2, 2, true},
      {CLOSE_DOT_FILL, 2, 3, false},  {CLOSE_DOT_FILL, 3, 2, false},
  };
  for (const Case& c : cases) {
    cleardevice();
    setfillstyle(c.pattern, EGA_GREEN);
    bar(0, 0, 31, 31);
    EXPECT_EQ(at(c.x, c.y), c.on ? 2 : 0) << "pattern " << c.pattern << " at " << c.x << "," << c.y;
  }
}

TEST_F(Graphics, UnknownFillPatternIsRefused) {
  setfillstyle(HATCH_FILL, EGA_RED);
  // 12 is past the last pattern. It must be refused with grError, and the hatch pattern and red
  // colour set before must stay.
  setfillstyle(12, EGA_GREEN);
  EXPECT_EQ(graphresult(), grError);
  fillsettingstype fill{};
  getfillsettings(&fill);
  EXPECT_EQ(fill.pattern, HATCH_FILL);
  EXPECT_EQ(fill.color, EGA_RED);
}

TEST_F(Graphics, FlatBar3dIsABarWithAnOutlineInTheLineStyle) {
  setcolor(EGA_YELLOW);
  setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
  setfillstyle(HATCH_FILL, EGA_GREEN);
  // Depth 0 is used with both topflag values, and each must give the same picture.
  for (const int top : {1, 0}) {
    cleardevice();
    bar3d(50, 60, 90, 100, 0, top);
    // Both pictures are whole-screen vectors. EXPECT_TRUE on == avoids printing every pixel on a
    // failure.
    const auto drawn = screen();
    EXPECT_EQ(ink().x1, 50);
    EXPECT_EQ(ink().x2, 90);
    EXPECT_EQ(ink().y1, 60);
    EXPECT_EQ(ink().y2, 100);
    EXPECT_EQ(at(50, 60), 14);  // the outline's first dot
    // With the dotted outline, (52,60) is step 2 along the top edge, an off bit. The hatch beneath
    // therefore shows there, so the fill must reach the edge and the outline must skip its gaps
    // instead of painting them black.
    EXPECT_EQ(at(52, 60), 2);   // its first gap shows the fill beneath
    EXPECT_EQ(at(56, 64), 2);   // the hatch inside

    cleardevice();
    bar(50, 60, 90, 100);
    rectangle(50, 60, 90, 100);
    EXPECT_TRUE(screen() == drawn) << "topflag " << top;
  }
}

// ---------------------------------------------------------------------------
// Polygons and ellipses.

TEST_F(Graphics, FillpolyFillsATriangleAndOutlinesIt) {
  // Three vertices. The test expects fillpoly to close the shape back from (130,150) to (100,100).
  const int points[] = {100, 100, 160, 100, 130, 150};
  setcolor(EGA_YELLOW);
  setfillstyle(SOLID_FILL, EGA_GREEN);
  fillpoly(3, points);

  EXPECT_EQ(at(100, 100), 14);
  EXPECT_EQ(at(160, 100), 14);
  EXPECT_EQ(at(130, 150), 14);
  EXPECT_EQ(at(130, 120), 2);
  const Box box = ink();
  EXPECT_EQ(show(box), show(Box{100, 100, 160, 150}));
  // The apex rows 100 and 150 are skipped. Every row between must be one unbroken run, outlined in
  // 14 (yellow) at each end, and its ends must lie within a pixel of the ideal edges. Example: at
  // y=125 the left edge is 100 + 25·30/50 = 115 and the right edge is 145.
  for (int y = 101; y < 150; ++y) {
    // Each row is one run: outline at both ends, interior between.
    const double left = 100 + (y - 100) * 30.0 / 50.0;
    const double right = 160 - (y - 100) * 30.0 / 50.0;
    int first = -1;
    int last = -1;
    for (int x = 95; x <= 165; ++x) {
      if (at(x, y) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    ASSERT_GE(first, 0) << "row " << y;
    EXPECT_NEAR(first, left, 1.0) << "row " << y;
    EXPECT_NEAR(last, right, 1.0) << "row " << y;
    EXPECT_EQ(at(first, y), 14) << "row " << y;
    EXPECT_EQ(at(last, y), 14) << "row " << y;
    for (int x = first; x <= last; ++x) {
      ASSERT_NE(at(x, y), 0) << "hole at " << x << "," << y;
    }
  }
  // Along the top edge, the outline covers the whole row.
  for (int x = 100; x <= 160; ++x) EXPECT_EQ(at(x, 100), 14) << x;
}

TEST_F(Graphics, FillpolyLeavesTheNotchOfAConcaveShapeEmpty) {
  // A U: rows through its arms cross the outline four times.
  const int points[] = {300, 150, 310, 150, 310, 190, 330, 190,
                        330, 150, 340, 150, 340, 200, 300, 200};
  setcolor(EGA_YELLOW);
  setfillstyle(SOLID_FILL, EGA_GREEN);
  // Rows 151..189 cross the outline at x 300, 310, 330 and 340. The fill must span only the inside
  // pairs 301..309 and 331..339 and leave the notch 311..329 at 0; a fill running from the first
  // crossing to the last would light it.
  fillpoly(8, points);
  for (int y = 151; y < 190; ++y) {
    for (int x = 295; x <= 345; ++x) {
      const uint8_t want = (x == 300 || x == 310 || x == 330 || x == 340) ? 14
                           : (x > 300 && x < 310) || (x > 330 && x < 340) ? 2
                                                                          : 0;
      ASSERT_EQ(at(x, y), want) << x << "," << y;
    }
  }
  // Row 195 lies in the base, between y 190 and 200, which spans 300..340 with no notch, so 320
  // there is filled.
  EXPECT_EQ(at(320, 195), 2);  // the U's base
}

TEST_F(Graphics, FillpolyUsesTheFillPatternAndTheLineStyle) {
  const int points[] = {200, 40, 280, 40, 280, 90, 200, 90};
  setcolor(EGA_WHITE);
  setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
  setfillstyle(INTERLEAVE_FILL, EGA_CYAN);
  fillpoly(4, points);
  // The interior holds only the interleave pattern in cyan (index 3) or 0. White must never appear
  // there, so the dotted outline must stay on the rectangle's edges.
  for (int y = 41; y < 90; ++y) {
    for (int x = 201; x < 280; ++x) {
      const uint8_t want =
          ((kFillPatterns[INTERLEAVE_FILL][y & 7] & (0x80 >> (x & 7))) != 0) ? 3 : 0;
      ASSERT_EQ(at(x, y), want) << x << "," << y;
    }
  }
  // The top edge is dotted from its first vertex; the fill shows in the gaps.
  for (int x = 200; x <= 215; ++x) {
    const bool filled = (kFillPatterns[INTERLEAVE_FILL][40 & 7] & (0x80 >> (x & 7))) != 0;
    // Along the top edge the dotted outline lights x where (x - 200) % 4 < 2, counted from the
    // first vertex. The other pixels show the fill pattern's row for y=40 (40 & 7 = 0), so the
    // fill must cover the boundary row beneath the outline.
    EXPECT_EQ(at(x, 40), ((x - 200) % 4 < 2) ? 15 : filled ? 3 : 0) << x;
  }
}

TEST_F(Graphics, FillellipseIsSymmetricFilledAndOutlined) {
  struct Case {
    int cx, cy, rx, ry;
  };
  // The cases include a circle, a wide ellipse, a tall ellipse and radius 1.
  const Case cases[] = {{120, 290, 9, 9}, {320, 100, 20, 7}, {400, 200, 5, 15}, {500, 60, 1, 1}};
  for (const Case& c : cases) {
    const std::string what = "ellipse at " + std::to_string(c.cx) + "," + std::to_string(c.cy) +
                             " radii " + std::to_string(c.rx) + "," + std::to_string(c.ry);
    cleardevice();
    setcolor(EGA_WHITE);
    setfillstyle(SOLID_FILL, EGA_LIGHTBLUE);
    fillellipse(c.cx, c.cy, c.rx, c.ry);

    // The ink must fill exactly the box cx±rx, cy±ry. Example: (320,100) with radii 20 and 7 gives
    // (300,93)-(340,107).
    EXPECT_EQ(show(ink()), show(Box{c.cx - c.rx, c.cy - c.ry, c.cx + c.rx, c.cy + c.ry})) << what;
    // The centre is checked only when both radii exceed 1, since a radius-1 ellipse may be outline
    // all through.
    if (c.rx > 1 && c.ry > 1) {
      EXPECT_EQ(at(c.cx, c.cy), 9) << what;
    }
    // Only the right half is walked; each pixel is compared with its mirror across the vertical
    // and the horizontal axis. Every pixel must be 0, fill (9) or outline (15).
    for (int dy = -c.ry; dy <= c.ry; ++dy) {
      for (int dx = 0; dx <= c.rx; ++dx) {
        const uint8_t p = at(c.cx + dx, c.cy + dy);
        ASSERT_EQ(at(c.cx - dx, c.cy + dy), p) << what << " mirror in x at " << dx << "," << dy;
        ASSERT_EQ(at(c.cx + dx, c.cy - dy), p) << what << " mirror in y at " << dx << "," << dy;
        ASSERT_TRUE(p == 0 || p == 9 || p == 15) << what;
      }
    }
    // Rows and columns are single runs whose ends are the outline: the
    // fill never shows outside it.
    for (int dy = -c.ry; dy <= c.ry; ++dy) {
      // Only each row's left end is checked for outline. By the mirror check above, the right end
      // must match it.
      int first = INT_MAX, last = INT_MIN;
      for (int x = c.cx - c.rx; x <= c.cx + c.rx; ++x) {
        if (at(x, c.cy + dy) == 0) continue;
        first = std::min(first, x);
        last = std::max(last, x);
      }
      ASSERT_LE(first, last) << what << " empty row " << dy;
      EXPECT_EQ(at(first, c.cy + dy), 15) << what << " row " << dy;
      for (int x = first; x <= last; ++x) ASSERT_NE(at(x, c.cy + dy), 0) << what;
    }
    // The topmost lit pixel of every column must be outline. Together with the row check this
    // keeps the fill inside the outline on all sides.
    for (int dx = -c.rx; dx <= c.rx; ++dx) {
      int first = INT_MAX;
      for (int y = c.cy - c.ry; y <= c.cy + c.ry; ++y) {
        if (at(c.cx + dx, y) != 0) first = std::min(first, y);
      }
      ASSERT_NE(first, INT_MAX) << what << " empty column " << dx;
      EXPECT_EQ(at(c.cx + dx, first), 15) << what << " column " << dx;
    }
  }
}

TEST_F(Graphics, FillellipseOfRadiusNineAt120x290SpansX111To129) {
  setcolor(EGA_WHITE);
  setfillstyle(SOLID_FILL, EGA_RED);
  // Radius 9 about x=120 gives 111..129: outline (15) at both ends, red fill (4) just inside, and
  // black one pixel further out. The vertical extent is 281..299 in the same way.
  fillellipse(120, 290, 9, 9);
  EXPECT_EQ(at(110, 290), 0);
  EXPECT_EQ(at(111, 290), 15);
  EXPECT_EQ(at(112, 290), 4);
  EXPECT_EQ(at(128, 290), 4);
  EXPECT_EQ(at(129, 290), 15);
  EXPECT_EQ(at(130, 290), 0);
  EXPECT_EQ(at(120, 280), 0);
  EXPECT_EQ(at(120, 281), 15);
  EXPECT_EQ(at(120, 299), 15);
  EXPECT_EQ(at(120, 300), 0);
}

// ---------------------------------------------------------------------------
// Colours.

TEST_F(Graphics, ColourValuesAreUsedByTheirLowFourBits) {
  struct Case {
    int value;
    uint8_t drawn;
  };
  // Only the low four bits of a colour value are used. Example: 16 draws as 0, and 0x1F3 draws as
  // 3.
  const Case cases[] = {{EGA_WHITE, 15},    {EGA_LIGHTBLUE, 9}, {EGA_DARKGRAY, 8},
                        {EGA_YELLOW, 14},   {EGA_BROWN, 4},     {16, 0},
                        {EGA_LIGHTGRAY, 7}, {0x1F3, 3}};
  for (const Case& c : cases) {
    cleardevice();
    setcolor(c.value);
    line(10, 10, 20, 10);
    // The line, putpixel and a solid bar must all apply the same masking, and getpixel must read
    // the masked index back.
    putpixel(30, 10, c.value);
    setfillstyle(SOLID_FILL, c.value);
    bar(40, 10, 42, 12);
    EXPECT_EQ(at(10, 10), c.drawn) << "setcolor(" << c.value << ")";
    EXPECT_EQ(at(20, 10), c.drawn) << "setcolor(" << c.value << ")";
    EXPECT_EQ(at(30, 10), c.drawn) << "putpixel(.., " << c.value << ")";
    EXPECT_EQ(getpixel(30, 10), c.drawn);
    EXPECT_EQ(at(41, 11), c.drawn) << "setfillstyle(SOLID_FILL, " << c.value << ")";
  }
}

// ---------------------------------------------------------------------------
// Clipping.

TEST_F(Graphics, DrawingIsClippedAtEveryEdge) {
  // Each drawing reaches past the screen; what shows must lie inside the
  // expected box (a pixel wrapped round to the other side of a row would
  // not) and, where the box is said to be full, cover all of it.
  struct Case {
    const char* what;
    std::function<void()> draw;
    // A default Box is empty, so cases that give no box expect a black screen.
    Box box;  // empty: nothing may show
    bool full;
  };
  // The vertex arrays are captured by reference in the lambdas below. They live in the same scope
  // as cases, which is used only within this test.
  const int offLeftTop[] = {-20, -20, 30, -20, -20, 30};
  const int offRightBottom[] = {700, 250, 700, 400, 550, 400};
  const int outside[] = {-50, -50, -10, -50, -30, -5};
  // Where full is true, every pixel of the box must be lit. Example: bar(-10,-10,3,3) clips to
  // (0,0)-(3,3), which is 16 pixels.
  const Case cases[] = {
      {"line off the left", [] { line(-20, 100, 10, 100); }, {0, 100, 10, 100}, true},
      {"line off the right", [] { line(630, 200, 660, 200); }, {630, 200, 639, 200}, true},
      {"line off the top", [] { line(50, -10, 50, 5); }, {50, 0, 50, 5}, true},
      {"line off the bottom", [] { line(60, 340, 60, 400); }, {60, 340, 60, 349}, true},
      {"thick line along the top",
       [] {
         setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
         line(10, 0, 20, 0);
       },
       {10, 0, 20, 1},
       true},
      {"thick line along the left",
       [] {
         setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
         line(0, 10, 0, 20);
       },
       {0, 10, 1, 20},
       true},
      {"rectangle round the screen", [] { rectangle(-5, -5, 644, 354); }, {}, false},
      {"rectangle on every edge", [] { rectangle(0, 0, 639, 349); }, {0, 0, 639, 349}, false},
      {"rectangle off the left", [] { rectangle(-5, 10, 20, 30); }, {0, 10, 20, 30}, false},
      {"bar off the top left", [] { bar(-10, -10, 3, 3); }, {0, 0, 3, 3}, true},
      {"bar off the bottom right", [] { bar(636, 346, 700, 400); }, {636, 346, 639, 349}, true},
      {"bar covering the screen", [] { bar(-1, -1, 640, 350); }, {0, 0, 639, 349}, true},
      {"bar right of the screen", [] { bar(700, 0, 800, 10); }, {}, false},
      {"bar above the screen", [] { bar(0, -50, 100, -1); }, {}, false},
      {"bar below the screen", [] { bar(0, 350, 100, 400); }, {}, false},
      {"bar left of the screen", [] { bar(-50, 0, -1, 10); }, {}, false},
      {"ellipse on the top left corner", [] { fillellipse(0, 0, 10, 10); }, {0, 0, 10, 10}, false},
      {"ellipse on the bottom right corner",
       [] { fillellipse(639, 349, 10, 10); },
       {629, 339, 639, 349},
       false},
      {"ellipse outside", [] { fillellipse(-100, 500, 20, 20); }, {}, false},
      {"polygon off the top left", [&] { fillpoly(3, offLeftTop); }, {0, 0, 30, 30}, false},
      {"polygon off the bottom right",
       [&] { fillpoly(3, offRightBottom); },
       {600, 300, 639, 349},
       false},
      {"polygon outside", [&] { fillpoly(3, outside); }, {}, false},
      {"pixels just outside",
       [] {
         putpixel(-1, 0, 15);
         putpixel(640, 0, 15);
         putpixel(0, -1, 15);
         putpixel(0, 350, 15);
       },
       {},
       false},
      {"text off the left", [] { outtextxy(-12, 100, "ABC"); }, {0, 100, 11, 107}, false},
      {"text off the right", [] { outtextxy(630, 100, "ABC"); }, {630, 100, 639, 107}, false},
      {"big triplex text off the bottom right",
       [] {
         settextstyle(TRIPLEX_FONT, HORIZ_DIR, 10);
         outtextxy(600, 330, "WWW");
       },
       {600, 330, 639, 349},
       false},
      {"vertical text off the top",
       [] {
         settextstyle(SMALL_FONT, VERT_DIR, 10);
         outtextxy(300, -100, "HHHHHH");
       },
       {300, 0, 340, 349},
       false},
  };
  for (const Case& c : cases) {
    // setgraphmode runs before every case, so the thick line style or text style a case sets
    // cannot carry into the next one, and each drawing starts on a black screen.
    setgraphmode(EGAHI);  // a blank screen and the default settings
    c.draw();
    const Points shown = lit();
    if (c.box.empty()) {
      EXPECT_TRUE(shown.empty()) << c.what << ": " << shown.size() << " pixels at " << show(ink());
      continue;
    }
    EXPECT_FALSE(shown.empty()) << c.what;
    for (const auto& [x, y] : shown) {
      ASSERT_TRUE(c.box.contains(x, y))
          << c.what << ": pixel at " << x << "," << y << " outside " << show(c.box);
    }
    if (c.full) {
      const auto area =
          static_cast<std::size_t>((c.box.x2 - c.box.x1 + 1) * (c.box.y2 - c.box.y1 + 1));
      EXPECT_EQ(shown.size(), area) << c.what;
    }
  }
  // Reads just outside the screen must return 0, even after the putpixel calls just outside it.
  EXPECT_EQ(getpixel(-1, 0), 0u);
  EXPECT_EQ(getpixel(0, 350), 0u);
  EXPECT_EQ(getpixel(640, 349), 0u);
}

TEST_F(Graphics, LongDiagonalIsTheScreensDiagonal) {
  // The line runs at slope 1 through the origin, so after clipping only (i,i) for i below
  // Video::kHeight must remain: one pixel per row, with no error from the huge endpoints.
  line(-30000, -30000, 30000, 30000);
  Points want;
  for (int i = 0; i < Video::kHeight; ++i) want.insert({i, i});
  EXPECT_EQ(lit(), want);
}

// ---------------------------------------------------------------------------
// Modes and settings.

TEST_F(Graphics, CleardeviceBlanksTheScreenAndHomesThePosition) {
  setfillstyle(SOLID_FILL, EGA_WHITE);
  bar(0, 0, 639, 349);
  setcolor(EGA_RED);
  moveto(100, 200);
  // cleardevice must blank the screen and move the current position to (0,0), but keep the colour.
  cleardevice();
  EXPECT_TRUE(lit().empty());
  EXPECT_EQ(getx(), 0);
  EXPECT_EQ(gety(), 0);
  EXPECT_EQ(getcolor(), EGA_RED);
}

// The state initgraph and setgraphmode must leave behind: colour 15, a solid fill in 15, a solid
// line of normal width with pattern 0xFFFF, the default font horizontal at size 1 justified left
// and top, and the position at (0,0). `when` names the call being checked.
void expectDefaults(const char* when) {
  EXPECT_EQ(getcolor(), 15) << when;
  fillsettingstype fill{};
  getfillsettings(&fill);
  EXPECT_EQ(fill.pattern, SOLID_FILL) << when;
  EXPECT_EQ(fill.color, 15) << when;
  linesettingstype lines{};
  getlinesettings(&lines);
  EXPECT_EQ(lines.linestyle, SOLID_LINE) << when;
  EXPECT_EQ(lines.upattern, 0xFFFFu) << when;
  EXPECT_EQ(lines.thickness, NORM_WIDTH) << when;
  textsettingstype text{};
  gettextsettings(&text);
  EXPECT_EQ(text.font, DEFAULT_FONT) << when;
  EXPECT_EQ(text.direction, HORIZ_DIR) << when;
  EXPECT_EQ(text.charsize, 1) << when;
  EXPECT_EQ(text.horiz, LEFT_TEXT) << when;
  EXPECT_EQ(text.vert, TOP_TEXT) << when;
  EXPECT_EQ(getx(), 0) << when;
  EXPECT_EQ(gety(), 0) << when;
}

TEST(GraphicsModes, InitgraphDetectsTheEgaInItsHighMode) {
  // Builds its own Machine rather than using the fixture, so nothing is registered beforehand.
  // registerfarbgidriver must return the driver number EGA.
  Machine m(quiet());
  EXPECT_EQ(registerfarbgidriver(EGAVGA_driver_far), EGA);
  int16_t driver = DETECT;
  int16_t mode = 0;
  // With DETECT, initgraph must write EGA and EGAHI back through its pointers. The screen is then
  // 640 by 350, so getmaxx is 639 and getmaxy is 349.
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(driver, EGA);
  EXPECT_EQ(mode, EGAHI);
  EXPECT_EQ(getgraphmode(), EGAHI);
  EXPECT_EQ(m.video().mode(), VideoMode::kGraphics);
  EXPECT_EQ(getmaxx(), 639);
  EXPECT_EQ(getmaxy(), 349);
  expectDefaults("after initgraph");
}

TEST(GraphicsModes, InitgraphWithoutTheDriverStaysInTextMode) {
  Machine m(quiet());
  EXPECT_EQ(registerfarbgifont(small_font_far), SMALL_FONT);
  int16_t driver = DETECT;
  int16_t mode = 0;
  // Only a font is registered, so initgraph must fail. It must report grFileNotFound both in
  // graphresult and in driver, and the screen must stay in text mode.
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), grFileNotFound);
  EXPECT_EQ(graphresult(), grOk);  // reading the result clears it
  EXPECT_EQ(driver, grFileNotFound);
  EXPECT_EQ(m.video().mode(), VideoMode::kText);
  // Graphics was never entered, so setgraphmode must be refused with grNoInitGraph and change
  // nothing.
  setgraphmode(EGAHI);
  EXPECT_EQ(graphresult(), grNoInitGraph);
  EXPECT_EQ(m.video().mode(), VideoMode::kText);
}

TEST(GraphicsModes, DriverImagesAreChecked) {
  Machine m(quiet());
  unsigned char bad[16];
  // Copies the head of the real driver image and changes its first byte. Both this copy and
  // nullptr must be refused, which leaves no driver, so initgraph then fails with grFileNotFound.
  std::memcpy(bad, EGAVGA_driver_far, sizeof bad);
  bad[0] = 'X';
  EXPECT_EQ(registerfarbgidriver(bad), grInvalidDriver);
  EXPECT_EQ(registerfarbgidriver(nullptr), grInvalidDriver);
  int16_t driver = DETECT;
  int16_t mode = 0;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), grFileNotFound);
}

// Every setting is changed and the screen is drawn on. One setgraphmode call must then undo all of
// it.
TEST_F(Graphics, SetgraphmodeClearsAndRestoresTheDefaults) {
  setcolor(EGA_RED);
  setfillstyle(HATCH_FILL, EGA_GREEN);
  setlinestyle(USERBIT_LINE, 0x1234, THICK_WIDTH);
  settextstyle(TRIPLEX_FONT, VERT_DIR, 4);
  settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
  bar(0, 0, 100, 100);
  moveto(50, 60);
  setgraphmode(EGAHI);
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_TRUE(lit().empty());
  expectDefaults("after setgraphmode(1)");
}

TEST_F(Graphics, SetgraphmodeRefusesTheLowMode) {
  setcolor(EGA_RED);
  // EGALO must be refused with grInvalidMode, and the mode, the graphics screen and the colour
  // must stay as they were.
  setgraphmode(EGALO);
  EXPECT_EQ(graphresult(), grInvalidMode);
  EXPECT_EQ(getgraphmode(), EGAHI);
  EXPECT_EQ(machine_.video().mode(), VideoMode::kGraphics);
  EXPECT_EQ(getcolor(), EGA_RED);
}

TEST_F(Graphics, ClosegraphReturnsToABlankTextScreen) {
  bar(0, 0, 100, 100);
  closegraph();
  EXPECT_EQ(machine_.video().mode(), VideoMode::kText);
  // After closegraph every text row must be empty.
  for (int row = 0; row < Video::kRows; ++row) EXPECT_EQ(machine_.video().textRow(row), "");
  // Graphics can be entered again afterwards.
  int16_t driver = DETECT;
  int16_t mode = 0;
  initgraph(&driver, &mode, "");
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(machine_.video().mode(), VideoMode::kGraphics);
  EXPECT_TRUE(lit().empty());
}

TEST_F(Graphics, CorruptFontImagesAreRefused) {
  // A copy of the triplex image. Each case spoils a fresh copy, so only one field is wrong at a
  // time.
  const std::vector<unsigned char> good(triplex_font_far, triplex_font_far + triplex_font_far_size);
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> spoil;
  };
  const Case cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"version", [](auto& b) { b[4] = 99; }},
      {"font id 0", [](auto& b) { b[5] = 0; }},
      {"font id 3", [](auto& b) { b[5] = 3; }},
      {"glyph count", [](auto& b) { b[7] = 94; }},
      {"size beyond any image", [](auto& b) { b[12] = b[13] = b[14] = b[15] = 0xFF; }},
      {"size smaller than the directory", [](auto& b) { b[12] = 20, b[13] = b[14] = b[15] = 0; }},
      {"glyph offset past the end", [](auto& b) { b[16] = b[17] = 0xFF; }},
      {"glyph offset into the header", [](auto& b) { b[16] = 4, b[17] = 0; }},
  };
  for (const Case& c : cases) {
    auto image = good;
    c.spoil(image);
    // Each spoiled image must be refused with a negative return and grInvalidFont.
    EXPECT_LT(registerfarbgifont(image.data()), 0) << c.what;
    EXPECT_EQ(graphresult(), grInvalidFont) << c.what;
  }
  EXPECT_LT(registerfarbgifont(nullptr), 0);
  // The untouched image must still register as TRIPLEX_FONT, so the refused attempts left nothing
  // behind that blocks it.
  EXPECT_EQ(registerfarbgifont(good.data()), TRIPLEX_FONT);
}

TEST(GraphicsModes, UnregisteredFontFallsBackToTheDefaultFont) {
  Machine m(quiet());
  registerfarbgidriver(EGAVGA_driver_far);
  int16_t driver = DETECT;
  int16_t mode = 0;
  initgraph(&driver, &mode, "");
  // No font image was registered on this machine. settextstyle must report grFontNotFound and fall
  // back to DEFAULT_FONT, whose 8-pixel cells at size 2 make "AB" 2 × 8 × 2 = 32 pixels wide.
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, 2);
  EXPECT_EQ(graphresult(), grFontNotFound);
  textsettingstype text{};
  gettextsettings(&text);
  EXPECT_EQ(text.font, DEFAULT_FONT);
  EXPECT_EQ(textwidth("AB"), 32);  // the 8 x 8 font at size 2
}

// ---------------------------------------------------------------------------
// Text.

TEST_F(Graphics, BitmapTextFillsExactlyItsJustifiedBox) {
  // Full blocks light every pixel of their cells, so the ink is the box.
  const char* blocks = "\xDB\xDB\xDB";
  struct Case {
    int size, dir, horiz, vert;
    Box box;
  };
  // Anchor (100,50), three 8-pixel cells. Horizontal left/top gives x 100..123 and y 50..57. Right
  // justification ends the text on the anchor, giving 77..100, and centring shifts it by 12,
  // giving 88..111. A vertical value of 1 centres it, giving y 46..53. In VERT_DIR the horizontal
  // setting places the 8-pixel-wide column and the vertical setting places the 24-pixel run.
  const Case cases[] = {
      {1, HORIZ_DIR, LEFT_TEXT, TOP_TEXT, {100, 50, 123, 57}},
      {1, HORIZ_DIR, RIGHT_TEXT, TOP_TEXT, {77, 50, 100, 57}},
      {1, HORIZ_DIR, CENTER_TEXT, TOP_TEXT, {88, 50, 111, 57}},
      {1, HORIZ_DIR, LEFT_TEXT, BOTTOM_TEXT, {100, 43, 123, 50}},
      {1, HORIZ_DIR, LEFT_TEXT, 1, {100, 46, 123, 53}},
      {2, HORIZ_DIR, LEFT_TEXT, TOP_TEXT, {100, 50, 147, 65}},
      {2, HORIZ_DIR, RIGHT_TEXT, BOTTOM_TEXT, {53, 35, 100, 50}},
      {1, VERT_DIR, LEFT_TEXT, TOP_TEXT, {100, 50, 107, 73}},
      {1, VERT_DIR, LEFT_TEXT, BOTTOM_TEXT, {100, 27, 107, 50}},
      {1, VERT_DIR, RIGHT_TEXT, TOP_TEXT, {93, 50, 100, 73}},
      {3, VERT_DIR, LEFT_TEXT, TOP_TEXT, {100, 50, 123, 121}},
  };
  for (const Case& c : cases) {
    cleardevice();
    setcolor(EGA_LIGHTGREEN);
    settextstyle(DEFAULT_FONT, c.dir, c.size);
    settextjustify(c.horiz, c.vert);
    outtextxy(100, 50, blocks);
    const std::string what = "size " + std::to_string(c.size) + " dir " + std::to_string(c.dir) +
                             " justify " + std::to_string(c.horiz) + "," + std::to_string(c.vert);
    EXPECT_EQ(show(ink()), show(c.box)) << what;
    const auto area =
        static_cast<std::size_t>((c.box.x2 - c.box.x1 + 1) * (c.box.y2 - c.box.y1 + 1));
    // The lit count equals the box's area, so the box must be completely filled, not just touched
    // at its corners.
    EXPECT_EQ(lit().size(), area) << what;
    EXPECT_EQ(at(c.box.x1, c.box.y1), 10) << what;
    // textwidth and textheight must scale with size alone, whatever the direction: 24 and 8 pixels
    // per unit of size.
    EXPECT_EQ(textwidth(blocks), 24 * c.size) << what;
    EXPECT_EQ(textheight(blocks), 8 * c.size) << what;
  }
}

TEST_F(Graphics, StrokedTextLiesInTheBoxItsJustificationPromises) {
  // Capitals that stand on the baseline and reach the cap height, so the
  // ink fills the box's height; the side bearings may leave a few pixels
  // free at the ends.
  const char* text = "HIMAX";
  constexpr int kX = 320;
  constexpr int kY = 175;
  constexpr int kBearing = 4;
  struct Case {
    int font, size, dir, horiz, vert;
  };
  // Two fonts, three sizes, three horizontal settings, two vertical settings and two directions
  // make 72 cases.
  std::vector<Case> cases;
  for (const int font : {TRIPLEX_FONT, SMALL_FONT}) {
    for (const int size : {1, 4, 6}) {
      for (const int horiz : {LEFT_TEXT, CENTER_TEXT, RIGHT_TEXT}) {
        for (const int vert : {BOTTOM_TEXT, TOP_TEXT}) {
          cases.push_back({font, size, HORIZ_DIR, horiz, vert});
          cases.push_back({font, size, VERT_DIR, horiz, vert});
        }
      }
    }
  }
  for (const Case& c : cases) {
    cleardevice();
    setcolor(EGA_WHITE);
    settextstyle(c.font, c.dir, c.size);
    settextjustify(c.horiz, c.vert);
    const int w = textwidth(text);
    const int h = textheight(text);
    outtextxy(kX, kY, text);
    const std::string what = "font " + std::to_string(c.font) + " size " + std::to_string(c.size) +
                             " dir " + std::to_string(c.dir) + " justify " +
                             std::to_string(c.horiz) + "," + std::to_string(c.vert);
    ASSERT_GT(w, 0) << what;
    ASSERT_GT(h, 0) << what;

    // Along the text: its length w; across it: the cap height h.
    const int alongLength = w;
    const int acrossLength = h;
    Box box;
    // how 1 centres the run on the anchor, how 2 ends it on the anchor, and any other value starts
    // it there.
    auto place = [](int anchor, int length, int how) {
      return how == 1 ? anchor - length / 2 : how == 2 ? anchor - length : anchor;
    };
    if (c.dir == HORIZ_DIR) {
      box.x1 = place(kX, alongLength, c.horiz);
      // The far edge is start + length, one pixel past a length-wide run. The box therefore allows
      // ink on either end pixel.
      box.x2 = box.x1 + alongLength;
      box.y1 = c.vert == TOP_TEXT ? kY : kY - acrossLength;
      box.y2 = box.y1 + acrossLength;
    } else {
      box.x1 = place(kX, acrossLength, c.horiz);
      box.x2 = box.x1 + acrossLength;
      box.y1 = c.vert == TOP_TEXT ? kY : kY - alongLength;
      box.y2 = box.y1 + alongLength;
    }
    const Box drawn = ink();
    ASSERT_FALSE(drawn.empty()) << what;
    EXPECT_TRUE(box.contains(drawn.x1, drawn.y1) && box.contains(drawn.x2, drawn.y2))
        << what << ": ink " << show(drawn) << " outside " << show(box);
    if (c.dir == HORIZ_DIR) {
      // Horizontal capitals must reach within one pixel of the cap line, sit exactly on the
      // baseline, and leave at most kBearing pixels free at each end.
      EXPECT_LE(drawn.y1 - box.y1, 1) << what << ": caps " << show(drawn) << " in " << show(box);
      EXPECT_EQ(drawn.y2, box.y2) << what << ": baseline " << show(drawn) << " in " << show(box);
      EXPECT_LE(drawn.x1 - box.x1, kBearing) << what << ": " << show(drawn) << " in " << show(box);
      EXPECT_LE(box.x2 - drawn.x2, kBearing) << what << ": " << show(drawn) << " in " << show(box);
    } else {
      // Vertical text has its caps on the left and its baseline on the right, as a
      // counter-clockwise turn gives. So x takes the cap and baseline checks, and y takes the
      // bearing checks.
      EXPECT_LE(drawn.x1 - box.x1, 1) << what << ": caps " << show(drawn) << " in " << show(box);
      EXPECT_EQ(drawn.x2, box.x2) << what << ": baseline " << show(drawn) << " in " << show(box);
      EXPECT_LE(drawn.y1 - box.y1, kBearing) << what << ": " << show(drawn) << " in " << show(box);
      EXPECT_LE(box.y2 - drawn.y2, kBearing) << what << ": " << show(drawn) << " in " << show(box);
    }
  }
}

TEST_F(Graphics, VerticalStrokedTextIsTurnedCounterClockwise) {
  // An L turned a quarter turn to the left: its upright becomes the bottom
  // row, lit right across the cap band, and its foot, which lies on the
  // baseline, becomes the right-hand column, lit from top to bottom.
  settextstyle(SMALL_FONT, VERT_DIR, 6);
  settextjustify(LEFT_TEXT, BOTTOM_TEXT);
  outtextxy(100, 200, "L");
  const Box drawn = ink();
  ASSERT_FALSE(drawn.empty());
  // With left justification the baseline, the right edge of the ink, must lie textheight("L") to
  // the right of the anchor.
  EXPECT_EQ(drawn.x2, 100 + textheight("L"));
  auto rowCount = [&](int y) {
    int n = 0;
    for (int x = drawn.x1; x <= drawn.x2; ++x) n += at(x, y) != 0;
    return n;
  };
  auto columnCount = [&](int x) {
    int n = 0;
    for (int y = drawn.y1; y <= drawn.y2; ++y) n += at(x, y) != 0;
    return n;
  };
  // The bottom row and the right column must be lit from end to end. The top row and the left
  // column, which only stroke ends reach, may hold at most two pixels each.
  EXPECT_EQ(rowCount(drawn.y2), drawn.x2 - drawn.x1 + 1) << show(drawn);
  EXPECT_EQ(columnCount(drawn.x2), drawn.y2 - drawn.y1 + 1) << show(drawn);
  EXPECT_LE(rowCount(drawn.y1), 2) << show(drawn);
  EXPECT_LE(columnCount(drawn.x1), 2) << show(drawn);
}

TEST_F(Graphics, EditorLabelsFitTheirPlaces) {
  // The title's textwidth and textheight at triplex size 1 are checked against fixed bounds, and
  // drawn at (3,3) it must end no further right than its measured width says.
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);
  const int title = textwidth("Vuroz Ediv Oradav");
  EXPECT_LT(title + 6, 169);
  EXPECT_GE(textheight("Vuroz Ediv Oradav") + 5, 19);
  EXPECT_LE(textheight("Vuroz Ediv Oradav") + 5, 22);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  outtextxy(3, 3, "Vuroz Ediv Oradav");
  EXPECT_LE(ink().x2, 3 + title);

  cleardevice();
  settextstyle(SMALL_FONT, HORIZ_DIR, 6);
  // The right-justified label at x=560 must end at or before 560 and start after 480, for both
  // vertical justifications.
  for (const int vert : {BOTTOM_TEXT, TOP_TEXT}) {
    cleardevice();
    settextjustify(RIGHT_TEXT, vert);
    outtextxy(560, 300, "2 Begin:");
    const Box drawn = ink();
    ASSERT_FALSE(drawn.empty());
    EXPECT_GT(drawn.x1, 480) << show(drawn);
    EXPECT_LE(drawn.x2, 560) << show(drawn);
  }
}

}  // namespace
}  // namespace pc

namespace {

// A flat ellipse is outlined whole, and initgraph into a mode this adapter
// lacks leaves the library inactive.
TEST(GraphicsMends, FlatEllipseAndAFailedInitgraph) {
  {
    // This block builds a Machine with its default config, and the block ends before the next one,
    // so each part starts from a machine of its own.
    pc::Machine m;
    int16_t d = pc::DETECT, mo = 0;
    pc::registerfarbgidriver(pc::EGAVGA_driver_far);
    pc::initgraph(&d, &mo, "");
    pc::setcolor(pc::EGA_WHITE);
    pc::setfillstyle(pc::SOLID_FILL, pc::EGA_RED);
    // With a zero vertical radius, the outline must still light both tips at x 90 and 110, and the
    // row below must stay black.
    pc::fillellipse(100, 100, 10, 0);
    EXPECT_EQ(pc::getpixel(90, 100), 15u);
    EXPECT_EQ(pc::getpixel(110, 100), 15u);
    EXPECT_EQ(pc::getpixel(100, 101), 0u);
  }
  {
    pc::Machine m;
    pc::registerfarbgidriver(pc::EGAVGA_driver_far);
    // EGALO is asked for explicitly. initgraph must report grInvalidMode and leave graphics
    // inactive, so the later setgraphmode is refused with grNoInitGraph.
    int16_t d = pc::EGA, mo = pc::EGALO;
    pc::initgraph(&d, &mo, "");
    EXPECT_EQ(pc::graphresult(), pc::grInvalidMode);
    EXPECT_FALSE(m.graphics().active());
    pc::setgraphmode(1);
    EXPECT_EQ(pc::graphresult(), pc::grNoInitGraph);
  }
}

}  // namespace
