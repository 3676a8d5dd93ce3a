// The text console: attributes, clearing, cursor positioning, writing with
// wrapping and scrolling, the keyboard, and how a text cell is rendered.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/headless/headless.hpp"
#include "platform/api/conio.hpp"
#include "platform/fonts.hpp"
#include "platform/host_port.hpp"
#include "platform/machine.hpp"

namespace pc {
namespace {

MachineConfig quiet() {
  MachineConfig c;
  c.out = [](std::string_view) {};
  c.err = [](std::string_view) {};
  return c;
}

class Console : public ::testing::Test {
 protected:
  Console() : machine_(quiet()) {}

  // 1-based, as the console's calls count.
  const TextCell& cell(int column, int row) { return machine_.video().cell(column - 1, row - 1); }
  std::string row(int r) { return machine_.video().textRow(r - 1); }
  std::pair<int, int> cursor() { return {wherex(), wherey()}; }

  std::vector<uint32_t> render(bool cursorOn = false) {
    std::vector<uint32_t> out(static_cast<std::size_t>(Video::kWidth) * Video::kHeight);
    machine_.video().render(out.data(), cursorOn);
    return out;
  }

  Machine machine_;
};

TEST_F(Console, AttributesCombineForegroundAndBackground) {
  EXPECT_EQ(machine_.console().attribute(), 0x07);  // light grey on black at start
  struct Case {
    int fg, bg;
    uint8_t attr;
  };
  const Case cases[] = {
      {WHITE, BLACK, 0x0F},          {LIGHTGRAY, BLACK, 0x07}, {YELLOW, BLUE, 0x1E},
      {RED, LIGHTGRAY, 0x74},        {BLACK, CYAN, 0x30},      {WHITE + BLINK, BLUE, 0x9F},
      {LIGHTGREEN, LIGHTBLUE, 0x1A},  // eight backgrounds only: 9 is blue
  };
  int column = 1;
  for (const Case& c : cases) {
    textcolor(c.fg);
    textbackground(c.bg);
    EXPECT_EQ(machine_.console().attribute(), c.attr) << c.fg << " on " << c.bg;
    gotoxy(column, 2);
    cputs("X");
    EXPECT_EQ(cell(column, 2).attr, c.attr) << c.fg << " on " << c.bg;
    EXPECT_EQ(cell(column, 2).ch, 'X');
    ++column;
  }
  // Changing one half keeps the other.
  textcolor(WHITE);
  textbackground(RED);
  textcolor(GREEN);
  EXPECT_EQ(machine_.console().attribute(), 0x42);
  textbackground(BLACK);
  EXPECT_EQ(machine_.console().attribute(), 0x02);
}

TEST_F(Console, ClrscrBlanksEveryCellInTheCurrentAttributeAndHomesTheCursor) {
  for (int r = 0; r < 30; ++r) cputs("some text that fills the screen, scrolls and wraps ");
  gotoxy(33, 17);
  textcolor(YELLOW);
  textbackground(BLUE);
  clrscr();
  for (int r = 1; r <= Video::kRows; ++r) {
    for (int c = 1; c <= Video::kColumns; ++c) {
      ASSERT_EQ(cell(c, r).ch, ' ') << c << "," << r;
      ASSERT_EQ(cell(c, r).attr, 0x1E) << c << "," << r;
    }
  }
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(Console, GotoxyCountsFromOneAndIgnoresPositionsOffTheScreen) {
  struct Case {
    int x, y;
    std::pair<int, int> after;  // where the cursor is afterwards
  };
  const Case cases[] = {
      {40, 12, {40, 12}}, {1, 1, {1, 1}},   {80, 25, {80, 25}}, {0, 5, {80, 25}},
      {81, 5, {80, 25}},  {5, 0, {80, 25}}, {5, 26, {80, 25}},  {-1, -1, {80, 25}},
      {1, 25, {1, 25}},   {80, 1, {80, 1}},
  };
  for (const Case& c : cases) {
    gotoxy(c.x, c.y);
    EXPECT_EQ(cursor(), c.after) << "gotoxy(" << c.x << ", " << c.y << ")";
  }
  gotoxy(3, 2);
  putch('Q');
  EXPECT_EQ(cell(3, 2).ch, 'Q');
  EXPECT_EQ(row(2), "  Q");
}

TEST_F(Console, CputsWritesOnWithoutBreakingTheLine) {
  gotoxy(5, 3);
  EXPECT_EQ(cputs("abc"), 'c');
  EXPECT_EQ(cputs("def"), 'f');
  EXPECT_EQ(row(3), "    abcdef");
  EXPECT_EQ(cursor(), std::make_pair(11, 3));
  EXPECT_EQ(row(4), "");
}

TEST_F(Console, WritingPastColumn80WrapsToTheNextLine) {
  gotoxy(78, 3);
  cputs("WXYZ");
  EXPECT_EQ(cell(78, 3).ch, 'W');
  EXPECT_EQ(cell(80, 3).ch, 'Y');
  EXPECT_EQ(row(4), "Z");
  EXPECT_EQ(cursor(), std::make_pair(2, 4));
  // Exactly 80 characters leave the cursor at the start of the next line.
  gotoxy(1, 10);
  cputs(std::string(80, '=').c_str());
  EXPECT_EQ(row(10), std::string(80, '='));
  EXPECT_EQ(cursor(), std::make_pair(1, 11));
}

TEST_F(Console, WritingPastTheBottomScrollsUpOneLine) {
  for (int r = 1; r <= Video::kRows; ++r) {
    gotoxy(1, r);
    cputs(("line " + std::to_string(r)).c_str());
  }
  textbackground(GREEN);
  gotoxy(80, 25);
  cputs("AB");
  EXPECT_EQ(row(1), "line 2");
  EXPECT_EQ(row(23), "line 24");
  EXPECT_EQ(row(24), "line 25" + std::string(72, ' ') + "A");
  EXPECT_EQ(row(25), "B");
  EXPECT_EQ(cursor(), std::make_pair(2, 25));
  // The new line is blank in the current attribute.
  EXPECT_EQ(cell(2, 25).ch, ' ');
  EXPECT_EQ(cell(80, 25).attr, 0x27);
  EXPECT_EQ(cell(1, 24).attr, 0x07);
}

TEST_F(Console, CarriageReturnAndLineFeedMoveTheCursorSeparately) {
  gotoxy(1, 2);
  cputs("abc\rX");
  EXPECT_EQ(row(2), "Xbc");
  EXPECT_EQ(cursor(), std::make_pair(2, 2));
  cputs("\nde");  // down a line, same column
  EXPECT_EQ(row(3), " de");
  cputs("\r\nfg");
  EXPECT_EQ(row(4), "fg");
  EXPECT_EQ(cursor(), std::make_pair(3, 4));
  // A line feed on the last line scrolls.
  gotoxy(4, 25);
  cputs("bottom\n");
  EXPECT_EQ(row(24), "   bottom");
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(cursor(), std::make_pair(10, 25));
  EXPECT_EQ(row(1), "Xbc");  // was row 2
}

TEST_F(Console, GetchReturnsQueuedKeysInOrder) {
  EXPECT_EQ(kbhit(), 0);
  // 'a', Enter, the up arrow (an extended key: 0 then its scan code), Esc.
  for (const uint8_t code : {uint8_t{'a'}, uint8_t{13}, uint8_t{0}, uint8_t{0x48}, uint8_t{27}}) {
    machine_.input().pushKey(code);
  }
  EXPECT_EQ(kbhit(), 1);
  EXPECT_EQ(getch(), 'a');
  EXPECT_EQ(getch(), 13);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 0x48);
  EXPECT_EQ(getch(), 27);
  EXPECT_EQ(kbhit(), 0);
  // getch does not echo.
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST(ConsoleProgram, GetchWaitsForKeysFromTheHostAndEndsWhenTheProgramMustStop) {
  host::Headless h(quiet());
  h.start([] {
    for (;;) {
      const int c = getch();
      putch(c == 0 ? '0' : c);
    }
  });
  ASSERT_TRUE(h.waitForKeyWait());
  EXPECT_EQ(h.textRow(1), "");  // nothing arrives until a key does
  h.key('x');
  ASSERT_TRUE(h.waitForKeyWait());
  h.key(0);  // the left arrow: 0, then its scan code
  ASSERT_TRUE(h.waitForKeyWait());
  h.key('K');
  ASSERT_TRUE(h.waitForKeyWait());
  EXPECT_EQ(h.textRow(1), "x0K");
  h.terminate(5);
  EXPECT_EQ(h.waitExit(), std::optional<int>(5));
}

TEST_F(Console, TextCellsRenderInThe8x14FontAndTheEgaColours) {
  textcolor(YELLOW);
  textbackground(BLUE);
  gotoxy(1, 1);
  putch(0xDB);  // a full block: every pixel foreground
  putch(' ');   // a blank: every pixel background
  textcolor(WHITE);
  textbackground(RED);
  gotoxy(10, 5);
  putch('A');
  textcolor(LIGHTCYAN + BLINK);
  textbackground(GREEN);
  gotoxy(80, 24);
  putch('W');

  const auto frame = render();
  auto px = [&](int x, int y) { return frame[static_cast<std::size_t>(y) * Video::kWidth + x]; };
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(px(x, y), 0xFFFF55u) << "block at " << x << "," << y;
      ASSERT_EQ(px(8 + x, y), 0x0000AAu) << "blank at " << x << "," << y;
    }
  }
  EXPECT_EQ(px(0, 14), 0x000000u);  // the row below: black
  EXPECT_EQ(px(16, 0), 0x000000u);

  // The A: font rows from the top, bit 7 leftmost; some pixels each way.
  int fg = 0;
  int bg = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool on = (kConsoleFont8x14['A'][y] & (0x80 >> x)) != 0;
      ASSERT_EQ(px(9 * 8 + x, 4 * 14 + y), on ? 0xFFFFFFu : 0xAA0000u) << "A at " << x << "," << y;
      (on ? fg : bg) += 1;
    }
  }
  EXPECT_GT(fg, 10);
  EXPECT_GT(bg, 40);

  // The last cell of row 24: light cyan on green; the blink bit does not
  // brighten the background.
  bool sawFg = false;
  bool sawBg = false;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint32_t p = px(79 * 8 + x, 23 * 14 + y);
      ASSERT_TRUE(p == 0x55FFFF || p == 0x00AA00) << std::hex << p;
      (p == 0x55FFFF ? sawFg : sawBg) = true;
    }
  }
  EXPECT_TRUE(sawFg && sawBg);
}

TEST_F(Console, CursorIsTheCellsBottomTwoScanLinesInTheTextColour) {
  textcolor(LIGHTRED);
  gotoxy(5, 3);
  putch(' ');
  gotoxy(5, 3);
  const auto off = render(false);
  const auto on = render(true);
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      const auto i = static_cast<std::size_t>(2 * 14 + y) * Video::kWidth + 4 * 8 + x;
      EXPECT_EQ(off[i], 0x000000u);
      EXPECT_EQ(on[i], y >= 12 ? 0xFF5555u : 0x000000u) << x << "," << y;
    }
  }
}

// The host is told of a picture when the program has finished drawing it,
// that is when it next polls for input, and once until it presents.
TEST_F(Console, APictureIsToldWhenTheProgramPollsForInputAndOnceUntilPresented) {
  HostPort port(machine_);
  int told = 0;
  port.setPictureListener([&] { ++told; });
  cputs("Requires");
  gotoxy(1, 2);
  cputs("a mouse");
  EXPECT_EQ(told, 0) << "told halfway through the drawing";
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(told, 1) << "not told when the program polled";
  cputs(".");
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(told, 1) << "told again before the host presented";
  port.presenting();
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(told, 1) << "told with nothing drawn since the host presented";
  cputs("!");
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(told, 2) << "a new picture was not told";
  port.setPictureListener(nullptr);
}

}  // namespace
}  // namespace pc
