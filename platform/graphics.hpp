// The graphics library's state and primitives behind the BGI-style calls.
// Everything draws into the video adapter's 640 x 350 framebuffer of palette
// indices, clipped at the screen's edges.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/api/graphics.hpp"
#include "platform/fonts.hpp"
#include "platform/video.hpp"

namespace pc {

class MouseDriver;

// The fill patterns, 8 x 8 bits anchored at the screen's origin; bit 7 of a
// row is its leftmost pixel. A 0 bit paints the background (black).
extern const std::array<std::array<uint8_t, 8>, 12> kFillPatterns;
// The line patterns, sixteen pixels each, bit 15 first.
extern const std::array<uint16_t, 4> kLinePatterns;

class Graphics {
 public:
  Graphics(Video& video, MouseDriver& mouse);

  // Fault injection: every image offered to the register calls is refused.
  void refuseImages(bool refuse) { refuseImages_ = refuse; }
  int registerDriver(const unsigned char* image);
  int registerFont(const unsigned char* image);
  void initgraph(int16_t* driver, int16_t* mode);
  void setgraphmode(int mode);
  void closegraph();
  int graphresult();
  int mode() const { return mode_; }
  bool active() const { return active_; }

  struct State {
    int color = 15;
    int fillPattern = SOLID_FILL;
    int fillColor = 15;
    int lineStyle = SOLID_LINE;
    uint16_t userPattern = 0xFFFF;
    int thickness = NORM_WIDTH;
    int font = DEFAULT_FONT;
    int direction = HORIZ_DIR;
    int charSize = 1;
    int horiz = LEFT_TEXT;
    int vert = TOP_TEXT;
    int cpX = 0;
    int cpY = 0;
  };
  State& state() { return state_; }
  void setFillStyle(int pattern, int color);
  void setLineStyle(int style, unsigned pattern, int thickness);
  void setTextStyle(int font, int direction, int size);

  // Primitives; each takes the video lock once.
  void clear();
  void putPixel(int x, int y, int colour);
  uint8_t getPixel(int x, int y);
  void line(int x1, int y1, int x2, int y2);
  void rectangle(int l, int t, int r, int b);
  void bar(int l, int t, int r, int b);
  void bar3d(int l, int t, int r, int b, int depth, bool top);
  void fillPoly(int n, const int* points);
  void fillEllipse(int cx, int cy, int rx, int ry);
  void outText(int x, int y, std::string_view text);
  int textWidth(std::string_view text) const;
  int textHeight(std::string_view text) const;

 private:
  void defaults();
  uint8_t colour() const { return static_cast<uint8_t>(state_.color & 0x0F); }
  uint16_t linePattern() const;
  // Unlocked helpers.
  void drawLine(int x1, int y1, int x2, int y2, uint16_t pattern, int thickness, uint8_t c);
  void fillSpan(int y, int x1, int x2);
  const StrokeFont* strokeFont(int id) const;

  Video& video_;
  MouseDriver& mouse_;
  bool driverRegistered_ = false;
  bool refuseImages_ = false;
  std::array<std::optional<StrokeFont>, 3> fonts_;  // by font number
  bool active_ = false;
  int mode_ = EGAHI;
  int result_ = 0;
  State state_;
};

}  // namespace pc
