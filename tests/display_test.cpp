// The editor screen's drawing routines and the time readouts.
#include "malvix/display/display.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "malvix/frame/frame.hpp"
#include "platform/machine.hpp"
#include "tests/program_setup.hpp"
#include "work/mouse.hpp"

namespace {

using namespace malvix;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ---- Time readouts -------------------------------------------------------

std::string readout(int32_t bits) {
  char s[80];
  std::snprintf(s, sizeof s, "%u:%06.3f", Bits_To_Minutes(bits),
                static_cast<double>(Bits_To_Seconds(bits)));
  return s;
}

std::string status(int32_t bits) {
  char s[80];
  std::snprintf(s, sizeof s, "%lu Bits, %u:%07.4f",
                static_cast<unsigned long>(static_cast<uint32_t>(bits)), Bits_To_Minutes(bits),
                static_cast<double>(Bits_To_Seconds(bits)));
  return s;
}

TEST(TimeReadouts, CountsOfSamplesAsMinutesAndSeconds) {
  struct Case {
    int32_t bits;
    uint16_t minutes;
    float seconds;
    const char* readout;
    const char* status;
  };
  const Case cases[] = {
      {0, 0, 0.0f, "0:00.000", "0 Bits, 0:00.0000"},
      {8000, 0, 8000 / 16500.0f, "0:00.485", "8000 Bits, 0:00.4848"},
      {16500, 0, 1.0f, "0:01.000", "16500 Bits, 0:01.0000"},
      {990000, 1, 0.0f, "1:00.000", "990000 Bits, 1:00.0000"},
      {1980000, 2, 0.0f, "2:00.000", "1980000 Bits, 2:00.0000"},
      {2000000, 2, static_cast<float>(static_cast<float>(2000000 / 16500.0) - 120.0), "2:01.212",
       "2000000 Bits, 2:01.2121"},
      // The seconds round up in the readout; nothing carries into the minutes.
      {989999, 0, static_cast<float>(989999 / 16500.0), "0:60.000", "989999 Bits, 0:59.9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    EXPECT_EQ(Bits_To_Minutes(c.bits), c.minutes);
    EXPECT_EQ(Bits_To_Seconds(c.bits), c.seconds);
    EXPECT_EQ(readout(c.bits), c.readout);
    EXPECT_EQ(status(c.bits), c.status);
  }
}

TEST(TimeReadouts, SecondsStayBelowAMinuteForLongCounts) {
  for (int32_t bits : {59 * 16500, 60 * 16500 - 1, 3600 * 16500, 0x7FFFFFFF}) {
    const float s = Bits_To_Seconds(bits);
    EXPECT_GE(s, 0.0f) << bits;
    EXPECT_LT(s, 60.0f) << bits;
  }
}

// ---- The drawing routines ------------------------------------------------

struct DisplayFixture : ::testing::Test {
  std::unique_ptr<pc::Machine> m;
  int32_t mark[kMarks] = {};

  // A machine in graphics mode with the mouse, and a voice buffer holding
  // `bytes`.
  void boot(const std::vector<uint8_t>& bytes, int32_t extra = 100) {
    m.reset();
    m = testing_support::startProgram(bytes, extra);
    std::fill(std::begin(mark), std::end(mark), 0);
    mark[1] = Play_Len;
    m->callLog().enable(true);
  }

  std::vector<std::string> log() { return m->callLog().take(); }
  static std::vector<std::string> only(const std::vector<std::string>& log,
                                       const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : log) {
      if (e.rfind(name + "(", 0) == 0) out.push_back(e);
    }
    return out;
  }
  uint8_t px(int x, int y) { return static_cast<uint8_t>(getpixel(x, y)); }
};

TEST_F(DisplayFixture, WaveDrawsTheBarTheAreaTheMarksThePathAndTheStatusInOrder) {
  boot(std::vector<uint8_t>(100000, 0x55));
  Display_Wave(0, 8000, mark);
  const auto l = log();
  // The fixed part, up to the first mark.
  const std::vector<std::string> head(l.begin(), l.begin() + 14);
  EXPECT_THAT(
      head,
      ElementsAre("MouseHide", "setcolor(63)", "setfillstyle(11,56)", "bar(22,254,617,267)",
                  "rectangle(0,253,639,268)", "line(21,254,21,267)", "line(619,254,619,267)",
                  "setfillstyle(11,63)", "bar3d(21,254,26,267,0,0)", "setfillstyle(1,0)",
                  "bar(0,101,639,250)", "setfillstyle(1,0)", "setcolor(0)", "bar(0,101,80,191)"));
  // The path: a vertex for each of the 639 columns, all in the wave area.
  const auto vertices = only(l, "lineto");
  EXPECT_EQ(vertices.size(), 639u);
  EXPECT_EQ(vertices.front().substr(0, 9), "lineto(1,");
  EXPECT_EQ(vertices.back().substr(0, 11), "lineto(639,");
  // The status line comes last.
  const std::vector<std::string> tail(l.end() - 9, l.end());
  EXPECT_THAT(tail, ElementsAre("setcolor(63)", "setfillstyle(1,0)", "bar(1,86,638,99)",
                                "settextstyle(2,0,4)", "settextjustify(2,0)",
                                "outtextxy(635,96,\"8000 Bits, 0:00.4848\")", "settextjustify(0,0)",
                                "outtextxy(4,96,\"0 Bits, 0:00.0000\")", "MouseShow"));
  // What it leaves for the routine drawn next.
  pc::linesettingstype ls;
  pc::getlinesettings(&ls);
  pc::fillsettingstype fs;
  pc::getfillsettings(&fs);
  pc::textsettingstype ts;
  pc::gettextsettings(&ts);
  EXPECT_EQ(getcolor(), 63);
  EXPECT_EQ(fs.pattern, SOLID_FILL);
  EXPECT_EQ(fs.color, 0);
  EXPECT_EQ(ls.linestyle, SOLID_LINE);
  EXPECT_EQ(ts.font, SMALL_FONT);
  EXPECT_EQ(ts.charsize, 4);
  EXPECT_EQ(ts.horiz, LEFT_TEXT);
  EXPECT_EQ(ts.vert, BOTTOM_TEXT);
}

TEST_F(DisplayFixture, PathIntegratesTheSamplesColumnByColumn) {
  struct Case {
    const char* what;
    uint8_t fill;
    int32_t offs;
    int32_t scale;
    std::vector<std::string> firstVertices;
  };
  const Case cases[] = {
      // Zeros raise the level one a sample; the first column is sample 0
      // alone, then twelve samples a column, up to the clamp at 149.
      {"zeros from the start",
       0x00,
       0,
       8000,
       {"moveto(0,250)", "lineto(1,249)", "lineto(2,237)", "lineto(3,225)"}},
      // Ones never raise the peak: every vertex at the bottom.
      {"ones", 0xFF, 0, 8000, {"moveto(0,250)", "lineto(1,250)", "lineto(2,250)"}},
      // The pre-roll of 300 zeros starts the level at the clamp.
      {"pre-roll of zeros", 0x00, 300, 8000, {"moveto(0,101)", "lineto(1,101)", "lineto(2,101)"}},
      // The pre-roll stops at 1000 samples: 1000 ones from 149 would not
      // reach 0, but it begins at 0 and stays there.
      {"pre-roll of ones", 0xFF, 5000, 640, {"moveto(0,250)", "lineto(1,250)"}},
      // One sample a column: 0x0F is four zeros then four ones.
      {"factor one",
       0x0F,
       0,
       640,
       {"moveto(0,250)", "lineto(1,249)", "lineto(2,248)", "lineto(3,247)", "lineto(4,246)",
        "lineto(5,250)", "lineto(6,250)", "lineto(7,250)", "lineto(8,250)", "lineto(9,249)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot(std::vector<uint8_t>(20000, c.fill));
    Display_Wave(c.offs, c.scale, mark);
    std::vector<std::string> path;
    for (const auto& e : log()) {
      if (e.rfind("moveto", 0) == 0 || e.rfind("lineto", 0) == 0) path.push_back(e);
    }
    ASSERT_GE(path.size(), c.firstVertices.size());
    EXPECT_THAT(std::vector<std::string>(path.begin(),
                                         path.begin() + static_cast<long>(c.firstVertices.size())),
                ElementsAreArray(c.firstVertices));
  }
}

TEST_F(DisplayFixture, LongRunsHoldTheLevelAtTheTopOrBottomOfTheArea) {
  boot(std::vector<uint8_t>(2000, 0x00));
  Display_Wave(0, 8000, mark);
  const auto vertices = only(log(), "lineto");
  EXPECT_EQ(vertices.back(), "lineto(639,101)");
  // The picture: the path's last column at the top of the wave area.
  EXPECT_EQ(px(639, 101), 15);
}

TEST_F(DisplayFixture, AWindowPastTheEndStopsAfterTheLastWholeColumn) {
  boot(std::vector<uint8_t>(100, 0x55));  // 800 samples
  Display_Wave(0, 8000, mark);
  const auto l = log();
  // Column 1 is sample 0; then columns of 12 up to sample 792.
  EXPECT_EQ(only(l, "lineto").size(), 1u + 799u / 12u);
  // The thumb's right edge is held at 618.
  EXPECT_THAT(only(l, "bar3d"), ElementsAre("bar3d(21,254,618,267,0,0)"));
}

TEST_F(DisplayFixture, ANarrowWindowDrawsNoPathAndKeepsTheStatusLine) {
  boot(std::vector<uint8_t>(1000, 0x00));
  Display_Wave(0, 8000, mark);
  log();
  Display_Wave(0, 639, mark);
  const auto l = log();
  EXPECT_TRUE(only(l, "lineto").empty());
  EXPECT_TRUE(only(l, "moveto").empty());
  for (const auto& e : only(l, "outtextxy")) {
    EXPECT_EQ(e.find("Bits"), std::string::npos) << e;  // only the marks' names
  }
  EXPECT_TRUE(only(l, "bar").size() >= 2u);
  EXPECT_EQ(l.back(), "MouseShow");
}

TEST_F(DisplayFixture, AnEmptyRecordingShowsAWholeTrackThumbAndNoTicks) {
  boot({});
  Display_Wave(0, 8000, mark);
  const auto l = log();
  EXPECT_THAT(only(l, "bar3d"), ElementsAre("bar3d(21,254,618,267,0,0)"));
  for (const auto& e : only(l, "line")) {
    EXPECT_TRUE(e == "line(21,254,21,267)" || e == "line(619,254,619,267)" ||
                e.rfind("line(0,101", 0) == 0)
        << e;
  }
  EXPECT_TRUE(only(l, "lineto").empty());
  EXPECT_THAT(only(l, "outtextxy"), ::testing::Contains("outtextxy(4,96,\"0 Bits, 0:00.0000\")"));
}

TEST_F(DisplayFixture, MarksInsideBeforeAndAfterTheWindow) {
  boot(std::vector<uint8_t>(100000, 0x55));
  mark[0] = 0;       // Start: before the window
  mark[1] = 100000;  // Stop: after it, at the very end: no tick
  mark[2] = 50000;   // Begin (1): inside, half way: tick at 21 + 298
  mark[3] = 0;       // End (1): not set, not shown
  mark[4] = 20000;   // Begin (2): before
  mark[5] = 60000;   // End (2): after
  const int32_t offs = 50000 * 8 - 1200;
  Display_Marks(offs, 8000, mark);
  const auto l = log();
  EXPECT_THAT(
      only(l, "fillpoly"),
      ElementsAre("fillpoly(3,0,108,10,112,10,104)", "fillpoly(3,640,108,630,112,630,104)",
                  "fillpoly(3,0,120,10,124,10,116)", "fillpoly(3,640,120,630,124,630,116)"));
  EXPECT_THAT(only(l, "outtextxy"),
              ElementsAre("outtextxy(15,112,\"Start\")", "outtextxy(625,112,\"Stop\")",
                          "outtextxy(93,150,\"Begin (1)\")", "outtextxy(15,124,\"Begin (2)\")",
                          "outtextxy(625,124,\"End (2)\")"));
  EXPECT_THAT(only(l, "line"), ElementsAre("line(319,254,319,267)", "line(100,101,100,249)",
                                           "line(140,254,140,267)", "line(379,254,379,267)"));
  // Dotted lines, solid triangles in the marks' colours.
  EXPECT_EQ(px(100, 101), 14);
  EXPECT_EQ(px(100, 103), 0);
  EXPECT_EQ(px(5, 108), 10);
  EXPECT_EQ(px(635, 108), 12);
  pc::linesettingstype ls;
  pc::getlinesettings(&ls);
  EXPECT_EQ(ls.linestyle, DOTTED_LINE);
  EXPECT_EQ(getcolor(), EGA_LIGHTMAGENTA);  // the last mark drawn
}

TEST_F(DisplayFixture, AMarkAtTheWindowsEndIsInsideAndItsLineClipped) {
  boot(std::vector<uint8_t>(1000, 0x55));
  mark[1] = 125;  // sample 1000 = Offs_Window + Horiz_Scale
  Display_Marks(0, 1000, mark);
  EXPECT_THAT(only(log(), "line"), ::testing::Contains("line(1000,101,1000,249)"));
  // Start at 0 inside the window: its line at x 0, its name at x -7.
  Display_Marks(0, 8000, mark);
  const auto l = log();
  EXPECT_THAT(only(l, "outtextxy"), ::testing::Contains("outtextxy(-7,150,\"Start\")"));
  EXPECT_THAT(only(l, "line"), ::testing::Contains("line(0,101,0,249)"));
}

TEST_F(DisplayFixture, BlockPanelsShowOnlyValidBlocks) {
  boot(std::vector<uint8_t>(1000, 0x55));
  struct Case {
    int32_t b1, e1, b2, e2;
    bool shown1, shown2;
  };
  const Case cases[] = {
      {10, 0, 0, 0, false, false}, {10, 10, 0, 0, false, false}, {10, 5, 0, 0, false, false},
      {10, 20, 0, 0, true, false}, {0, 20, 30, 40, false, true}, {10, 20, 30, 40, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b1 << "," << c.e1 << "," << c.b2 << "," << c.e2);
    // Paint the panel areas white first, to see them blanked.
    setfillstyle(SOLID_FILL, 15);
    bar(200, 0, 480, 80);
    mark[2] = c.b1, mark[3] = c.e1, mark[4] = c.b2, mark[5] = c.e2;
    Display_Blockbuttons(mark);
    for (const auto& [X, shown, title] :
         {std::tuple{200, c.shown1, 14}, std::tuple{380, c.shown2, 13}}) {
      if (shown) {
        EXPECT_EQ(px(X, 0), 15);        // white frame
        EXPECT_EQ(px(X + 40, 27), 1);   // the Erase button's face
        EXPECT_EQ(px(X + 50, 30), 15);  // the gap between Erase and Delete is left as it was
        bool titleColour = false;
        for (int x = X + 4; x < X + 100; ++x) {
          for (int y = 2; y < 19; ++y) titleColour |= px(x, y) == title;
        }
        EXPECT_TRUE(titleColour);
      } else {
        for (int y = 0; y <= 80; y += 5) {
          for (int x = X; x <= X + 100; x += 5) ASSERT_EQ(px(x, y), 0) << x << "," << y;
        }
      }
    }
    log();
  }
}

TEST_F(DisplayFixture, MarkPanelReadoutsAndThePendingDot) {
  boot(std::vector<uint8_t>(200000, 0x55));
  mark[1] = 123750;  // 990,000 samples
  Display_Markbuttons(mark, 0);
  auto l = log();
  EXPECT_THAT(only(l, "outtextxy"),
              ElementsAre("outtextxy(200,295,\"Start:\")", "outtextxy(200,325,\"Stop:\")",
                          "outtextxy(380,295,\"1 Begin:\")", "outtextxy(380,325,\"End:\")",
                          "outtextxy(560,295,\"2 Begin:\")", "outtextxy(560,325,\"End:\")",
                          "outtextxy(202,295,\"0:00.000\")", "outtextxy(202,325,\"1:00.000\")",
                          "outtextxy(382,295,\"0:00.000\")", "outtextxy(382,325,\"0:00.000\")",
                          "outtextxy(562,295,\"0:00.000\")", "outtextxy(562,325,\"0:00.000\")"));
  EXPECT_EQ(px(120, 290), 0);   // the dot's inside is black
  EXPECT_EQ(px(111, 290), 15);  // in its white outline
  // A pending position only turns the dot red; the readouts stay.
  mark[0] = 16500 / 8;
  Display_Markbuttons(mark, 5);
  l = log();
  EXPECT_THAT(l, ElementsAre("MouseHide", "setcolor(63)", "setfillstyle(1,4)",
                             "fillellipse(120,290,9,9)", "MouseShow"));
  EXPECT_EQ(px(120, 290), 4);
  EXPECT_EQ(px(129, 290), 15);
}

TEST_F(DisplayFixture, ZoomPanel) {
  boot(std::vector<uint8_t>(100, 0x55));
  Display_Zoombuttons();
  EXPECT_THAT(
      log(), ElementsAre(
                 "MouseHide", "setcolor(63)", "setfillstyle(1,1)", "settextstyle(2,0,6)",
                 "settextjustify(1,0)", "bar3d(40,280,80,300,0,0)", "outtextxy(60,295,\"In\")",
                 "bar3d(40,310,80,330,0,0)", "outtextxy(60,325,\"Out\")", "bar3d(0,280,34,330,0,0)",
                 "settextstyle(2,0,7)", "outtextxy(18,295,\"Z\")", "settextstyle(2,0,6)",
                 "outtextxy(18,305,\"o\")", "settextstyle(2,0,5)", "outtextxy(18,315,\"o\")",
                 "settextstyle(2,0,4)", "outtextxy(18,325,\"m\")", "MouseShow"));
}

TEST_F(DisplayFixture, TheScreenBuildInItsOrder) {
  boot(std::vector<uint8_t>(100000, 0x55));
  Build_Screen(0, 8000, mark, 0);
  const auto l = log();
  const std::vector<std::string> build(l.begin(), l.begin() + 36);
  EXPECT_THAT(
      build,
      ElementsAre("cleardevice()", "settextstyle(1,0,1)", "settextjustify(0,0)", "setcolor(3)",
                  "outtextxy(5,17,\"Malvix Demo v1.1\")", "setcolor(57)",
                  "outtextxy(6,18,\"Malvix Demo v1.1\")", "rectangle(0,0,166,21)", "setcolor(63)",
                  "rectangle(0,85,639,100)", "setcolor(7)", "setfillstyle(9,56)",
                  "bar3d(590,0,639,20,0,0)", "setfillstyle(1,2)", "fillpoly(3,630,10,600,5,600,15)",
                  "setfillstyle(9,56)", "bar3d(555,0,580,20,0,0)", "setfillstyle(1,4)",
                  "fillellipse(568,10,7,6)", "setfillstyle(1,1)", "bar(1,254,20,267)",
                  "bar(620,254,639,267)", "setfillstyle(1,63)", "fillpoly(3,4,260,10,257,10,263)",
                  "fillpoly(3,11,260,17,257,17,263)", "fillpoly(3,636,260,630,257,630,263)",
                  "fillpoly(3,629,260,623,257,623,263)", "MouseShow", "MouseHide", "setcolor(63)",
                  "setfillstyle(11,56)", "bar(22,254,617,267)", "rectangle(0,253,639,268)",
                  "line(21,254,21,267)", "line(619,254,619,267)", "setfillstyle(11,63)"));
  // Then the panels, in order.
  std::vector<std::string> panels;
  for (const auto& e : l) {
    if (e == "fillellipse(120,290,9,9)" || e == "bar3d(40,280,80,300,0,0)" ||
        e == "bar3d(200,0,300,80,0,0)") {
      panels.push_back(e);
    }
  }
  EXPECT_THAT(panels, ElementsAre("fillellipse(120,290,9,9)", "bar3d(40,280,80,300,0,0)",
                                  "bar3d(200,0,300,80,0,0)"));
  // Some pixels of the picture: the green Play triangle, the red Stop dot,
  // the light blue title box, the dotted track.
  EXPECT_EQ(px(610, 10), 2);
  EXPECT_EQ(px(568, 10), 4);
  EXPECT_EQ(px(166, 10), 9);
  EXPECT_EQ(px(0, 21), 9);
  EXPECT_EQ(px(100, 254), 8);
  EXPECT_EQ(px(101, 254), 0);
  EXPECT_EQ(px(100, 255), 0);
  // The panels' frames are solid: Display_Wave sets the solid line style
  // after the marks.
  for (int x = 40; x <= 80; ++x) EXPECT_EQ(px(x, 280), 15) << x;
}

}  // namespace
