// The graphics library's calls of the program, forwarded to the machine.
#include "platform/api/graphics.hpp"

#include "platform/machine.hpp"

namespace pc {

namespace {

Graphics& g() {
  // Looked up on every call, so every wrapper below reaches the machine's one graphics device.
  return machine().graphics();
}

// Logs one call of the library, when the machine keeps a call log.
template <typename... Args>
void logCall(const char* name, const Args&... args) {
  // The register calls and the queries (getgraphmode, graphresult, getpixel, textwidth and the
  // get*settings calls) do not log. The log therefore holds initialisation, state changes and
  // drawing.
  machine().callLog().call(name, args...);
}

}  // namespace

int registerfarbgidriver(const unsigned char* image) {
  return g().registerDriver(image);
}
int registerfarbgifont(const unsigned char* image) {
  return g().registerFont(image);
}
void initgraph(int16_t* graphdriver, int16_t* graphmode, const char* /*pathtodriver*/) {
  // The driver path is dropped: the driver comes from the image given to registerfarbgidriver.
  logCall("initgraph");
  g().initgraph(graphdriver, graphmode);
}
void setgraphmode(int mode) {
  logCall("setgraphmode", mode);
  g().setgraphmode(mode);
}
int getgraphmode() {
  return g().mode();
}
void closegraph() {
  logCall("closegraph");
  g().closegraph();
}
int graphresult() {
  return g().graphresult();
}
int getmaxx() {
  // Fixed by the video's size rather than by the mode: a width of 640 gives 639.
  return Video::kWidth - 1;
}
int getmaxy() {
  return Video::kHeight - 1;
}

void setcolor(int color) {
  logCall("setcolor", color);
  g().state().color = color;
}
int getcolor() {
  return g().state().color;
}
void setfillstyle(int pattern, int color) {
  logCall("setfillstyle", pattern, color);
  g().setFillStyle(pattern, color);
}
void getfillsettings(fillsettingstype* info) {
  info->pattern = g().state().fillPattern;
  info->color = g().state().fillColor;
}
void setlinestyle(int linestyle, unsigned upattern, int thickness) {
  logCall("setlinestyle", linestyle, static_cast<int>(upattern), thickness);
  g().setLineStyle(linestyle, upattern, thickness);
}
void getlinesettings(linesettingstype* info) {
  const auto& s = g().state();
  info->linestyle = s.lineStyle;
  // Under USERBIT_LINE the user's pattern is reported. Any other style indexes kLinePatterns by
  // its number, so the stored style must be a valid index there.
  info->upattern = s.lineStyle == USERBIT_LINE
                       ? s.userPattern
                       : kLinePatterns[static_cast<std::size_t>(s.lineStyle)];
  info->thickness = s.thickness;
}
void settextstyle(int font, int direction, int charsize) {
  logCall("settextstyle", font, direction, charsize);
  g().setTextStyle(font, direction, charsize);
}
void settextjustify(int horiz, int vert) {
  logCall("settextjustify", horiz, vert);
  // Logged before clamping, so the log shows the values as passed. For example, settextjustify(5,
  // -1) logs 5 and -1 but stores horiz 2 (RIGHT_TEXT) and vert 0 (BOTTOM_TEXT).
  g().state().horiz = std::clamp(horiz, 0, 2);
  g().state().vert = std::clamp(vert, 0, 2);
}
void gettextsettings(textsettingstype* info) {
  const auto& s = g().state();
  *info = textsettingstype{s.font, s.direction, s.charSize, s.horiz, s.vert};
}

void cleardevice() {
  logCall("cleardevice");
  g().clear();
}
void putpixel(int x, int y, int color) {
  logCall("putpixel", x, y, color);
  g().putPixel(x, y, color);
}
unsigned getpixel(int x, int y) {
  return g().getPixel(x, y);
}
void line(int x1, int y1, int x2, int y2) {
  logCall("line", x1, y1, x2, y2);
  g().line(x1, y1, x2, y2);
}
void moveto(int x, int y) {
  logCall("moveto", x, y);
  // Only the current position changes; nothing is drawn.
  g().state().cpX = x;
  g().state().cpY = y;
}
void lineto(int x, int y) {
  logCall("lineto", x, y);
  // Draws from the current position and then moves it to the end point, so a chain of lineto calls
  // draws one connected path.
  g().line(g().state().cpX, g().state().cpY, x, y);
  g().state().cpX = x;
  g().state().cpY = y;
}
int getx() {
  return g().state().cpX;
}
int gety() {
  return g().state().cpY;
}
void rectangle(int left, int top, int right, int bottom) {
  logCall("rectangle", left, top, right, bottom);
  g().rectangle(left, top, right, bottom);
}
void bar(int left, int top, int right, int bottom) {
  logCall("bar", left, top, right, bottom);
  g().bar(left, top, right, bottom);
}
void bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
  logCall("bar3d", left, top, right, bottom, depth, topflag);
  // Any nonzero `topflag` asks for the top face.
  g().bar3d(left, top, right, bottom, depth, topflag != 0);
}
void fillpoly(int numpoints, const int* polypoints) {
  // The log gets the points as x, y pairs, twice `numpoints` ints: 3 points log 6 ints. A negative
  // count logs an empty span.
  logCall("fillpoly", numpoints,
          std::span<const int>(polypoints, static_cast<std::size_t>(std::max(numpoints, 0)) * 2));
  g().fillPoly(numpoints, polypoints);
}
void fillellipse(int x, int y, int xradius, int yradius) {
  logCall("fillellipse", x, y, xradius, yradius);
  g().fillEllipse(x, y, xradius, yradius);
}
void outtextxy(int x, int y, const char* textstring) {
  logCall("outtextxy", x, y, textstring);
  g().outText(x, y, textstring);
}
int textwidth(const char* textstring) {
  return g().textWidth(textstring);
}
int textheight(const char* textstring) {
  return g().textHeight(textstring);
}

}  // namespace pc
