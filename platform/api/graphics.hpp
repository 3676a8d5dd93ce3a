// The graphics library as the program calls it: the BGI-style interface to
// the EGA at 640 x 350 in 16 colours, with its driver and two stroked fonts
// linked into the program image.
#pragma once

#include <cstdint>

namespace pc {

// Linked into the program image; made known with the register calls.
extern const unsigned char EGAVGA_driver_far[];
// Passed to registerfarbgifont before settextstyle selects TRIPLEX_FONT or SMALL_FONT.
extern const unsigned char triplex_font_far[];
extern const unsigned char small_font_far[];

// Drivers and modes.
inline constexpr int DETECT = 0;
// initgraph's driver number for the EGA. EGALO and EGAHI are its modes for setgraphmode and
// getgraphmode.
inline constexpr int EGA = 3;
inline constexpr int EGALO = 0;
inline constexpr int EGAHI = 1;

// Results.
inline constexpr int grOk = 0;
// All failures are negative and grOk is 0. graphresult reports which one happened.
inline constexpr int grNoInitGraph = -1;
inline constexpr int grNotDetected = -2;
inline constexpr int grFileNotFound = -3;
inline constexpr int grInvalidDriver = -4;
inline constexpr int grFontNotFound = -8;
inline constexpr int grInvalidMode = -10;
inline constexpr int grError = -11;
inline constexpr int grInvalidFont = -13;

// EGA colour constants; the device uses their low four bits.
inline constexpr int EGA_BLACK = 0;
inline constexpr int EGA_BLUE = 1;
inline constexpr int EGA_GREEN = 2;
inline constexpr int EGA_CYAN = 3;
inline constexpr int EGA_RED = 4;
inline constexpr int EGA_MAGENTA = 5;
inline constexpr int EGA_BROWN = 20;
inline constexpr int EGA_LIGHTGRAY = 7;
inline constexpr int EGA_DARKGRAY = 56;
inline constexpr int EGA_LIGHTBLUE = 57;
inline constexpr int EGA_LIGHTGREEN = 58;
inline constexpr int EGA_LIGHTCYAN = 59;
inline constexpr int EGA_LIGHTRED = 60;
inline constexpr int EGA_LIGHTMAGENTA = 61;
inline constexpr int EGA_YELLOW = 62;
inline constexpr int EGA_WHITE = 63;

// Fill styles.
inline constexpr int EMPTY_FILL = 0;
// Patterns for setfillstyle, which getfillsettings reports back as set.
inline constexpr int SOLID_FILL = 1;
inline constexpr int LINE_FILL = 2;
inline constexpr int LTSLASH_FILL = 3;
inline constexpr int SLASH_FILL = 4;
inline constexpr int BKSLASH_FILL = 5;
inline constexpr int LTBKSLASH_FILL = 6;
inline constexpr int HATCH_FILL = 7;
inline constexpr int XHATCH_FILL = 8;
inline constexpr int INTERLEAVE_FILL = 9;
inline constexpr int WIDE_DOT_FILL = 10;
inline constexpr int CLOSE_DOT_FILL = 11;

// Line styles and thicknesses.
inline constexpr int SOLID_LINE = 0;
inline constexpr int DOTTED_LINE = 1;
inline constexpr int CENTER_LINE = 2;
inline constexpr int DASHED_LINE = 3;
// setlinestyle's `upattern` counts only with this style; the other styles use built-in patterns.
inline constexpr int USERBIT_LINE = 4;
// Values for setlinestyle's `thickness`.
inline constexpr int NORM_WIDTH = 1;
inline constexpr int THICK_WIDTH = 3;

// Text.
inline constexpr int DEFAULT_FONT = 0;
inline constexpr int TRIPLEX_FONT = 1;
inline constexpr int SMALL_FONT = 2;
inline constexpr int HORIZ_DIR = 0;
inline constexpr int VERT_DIR = 1;
// settextjustify clamps both of its arguments to 0..2. For the vertical argument, 0 is the bottom,
// 2 is the top and 1 is the centre.
inline constexpr int LEFT_TEXT = 0;
inline constexpr int CENTER_TEXT = 1;
inline constexpr int RIGHT_TEXT = 2;
inline constexpr int BOTTOM_TEXT = 0;
inline constexpr int TOP_TEXT = 2;

// Filled by getfillsettings from the current fill pattern and colour.
struct fillsettingstype {
  int pattern;
  int color;
};
// `upattern` holds the user's pattern under USERBIT_LINE, and otherwise the built-in pattern of
// `linestyle`.
struct linesettingstype {
  int linestyle;
  unsigned upattern;
  int thickness;
};
// gettextsettings fills all five fields at once from the current text state.
struct textsettingstype {
  int font;
  int direction;
  int charsize;
  int horiz;
  int vert;
};

// Take an image linked into the program, such as EGAVGA_driver_far, and return the graphics
// device's result.
int registerfarbgidriver(const unsigned char* image);
int registerfarbgifont(const unsigned char* image);
// `pathtodriver` is ignored. `graphdriver` and `graphmode` are passed on to the machine's
// initgraph.
void initgraph(int16_t* graphdriver, int16_t* graphmode, const char* pathtodriver);
void setgraphmode(int mode);
int getgraphmode();
void closegraph();
int graphresult();
// Fixed by the video's width and height, whatever mode is set.
int getmaxx();
int getmaxy();

void setcolor(int color);
int getcolor();
void setfillstyle(int pattern, int color);
void getfillsettings(fillsettingstype* info);
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void getlinesettings(linesettingstype* info);
void settextstyle(int font, int direction, int charsize);
void settextjustify(int horiz, int vert);
void gettextsettings(textsettingstype* info);

void cleardevice();
void putpixel(int x, int y, int color);
unsigned getpixel(int x, int y);
void line(int x1, int y1, int x2, int y2);
// moveto, lineto, getx and gety share one current position, and lineto moves it to its end point.
void moveto(int x, int y);
void lineto(int x, int y);
int getx();
int gety();
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
// `polypoints` holds `numpoints` (x, y) pairs, so 2 * `numpoints` ints.
void fillpoly(int numpoints, const int* polypoints);
void fillellipse(int x, int y, int xradius, int yradius);
void outtextxy(int x, int y, const char* textstring);
// Measure `textstring` in the current text style without drawing it.
int textwidth(const char* textstring);
int textheight(const char* textstring);

}  // namespace pc
