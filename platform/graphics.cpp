/*
 * Implements the BGI-style graphics calls over the video adapter. Registering the built-in driver
 * image is what lets initgraph succeed, and registered stroke fonts are parsed and kept by font
 * number. initgraph and setgraphmode switch the adapter to graphics and reset the drawing state.
 * Each primitive takes the video lock, draws through the unlocked helpers drawLine and fillSpan,
 * then calls video_.changed(). Errors land in result_, where graphresult reads and clears them.
 */
#include "platform/graphics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/api/graphics.hpp"
#include "platform/mouse_driver.hpp"
#include "platform/stroke_text.hpp"

namespace pc {

// The EGA/VGA driver image: this library's drivers are built in, so the
// image only identifies itself.
const unsigned char EGAVGA_driver_far[16] = {'M', 'V', 'X', 'D', 1, 'E', 'G', 'A', 'V', 'G', 'A'};

const std::array<std::array<uint8_t, 8>, 12> kFillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // EMPTY_FILL
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // SOLID_FILL
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // LINE_FILL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // LTSLASH_FILL
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // SLASH_FILL
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},  // BKSLASH_FILL
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // LTBKSLASH_FILL
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // HATCH_FILL
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // XHATCH_FILL
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},  // INTERLEAVE_FILL
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // WIDE_DOT_FILL
    {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},  // CLOSE_DOT_FILL
}};

const std::array<uint16_t, 4> kLinePatterns = {
    0xFFFF,  // SOLID_LINE
    0xCCCC,  // DOTTED_LINE
    0xFE38,  // CENTER_LINE
    0xFF00,  // DASHED_LINE
};

namespace {
constexpr int kMaxFontImage = 65535;
}

Graphics::Graphics(Video& video, MouseDriver& mouse) : video_(video), mouse_(mouse) {}

int Graphics::registerDriver(const unsigned char* image) {
  // A driver image is accepted on its four-byte tag and format byte 1 alone, and nothing else in
  // it is read; acceptance is what initgraph later requires.
  if (refuseImages_ || image == nullptr || std::memcmp(image, "MVXD", 4) != 0 || image[4] != 1) {
    return result_ = grInvalidDriver;
  }
  driverRegistered_ = true;
  return EGA;
}

int Graphics::registerFont(const unsigned char* image) {
  // The parser never reads past 65535 bytes of the image. Refused and unparsable images both end
  // as grInvalidFont.
  auto font = image && !refuseImages_ ? parseStrokeFontImage(image, kMaxFontImage) : std::nullopt;
  // Only ids 1 and 2 have slots in fonts_; slot 0 is never filled, so strokeFont finds nothing
  // there. Registering the same id again replaces the earlier font.
  if (!font || font->id < 1 || font->id > 2) return result_ = grInvalidFont;
  const int id = font->id;
  fonts_[static_cast<std::size_t>(id)] = std::move(*font);
  return id;
}

void Graphics::defaults() {
  state_ = State{};
  state_.color = 15;
  state_.fillPattern = SOLID_FILL;
  state_.fillColor = 15;
  state_.horiz = LEFT_TEXT;
  state_.vert = TOP_TEXT;
}

void Graphics::initgraph(int16_t* driver, int16_t* mode) {
  // DETECT is answered with EGA in its high-resolution mode, written back through both pointers.
  if (*driver == DETECT) {
    // The adapter in this machine is an EGA with its high-resolution mode.
    *driver = EGA;
    *mode = EGAHI;
  }
  if (*driver != EGA) {
    *driver = grNotDetected;
    result_ = grNotDetected;
    return;
  }
  if (!driverRegistered_) {
    // The driver would have to come from a file; this machine loads none.
    *driver = grFileNotFound;
    result_ = grFileNotFound;
    return;
  }
  if (*mode != EGAHI) {
    result_ = grInvalidMode;
    return;
  }
  // active_ must be set first, because setgraphmode refuses to run while it is false.
  active_ = true;
  result_ = grOk;
  setgraphmode(*mode);
}

void Graphics::setgraphmode(int mode) {
  if (!active_) {
    result_ = grNoInitGraph;
    return;
  }
  // Only the high-resolution mode exists on this adapter model.
  if (mode != EGAHI) {
    result_ = grInvalidMode;
    return;
  }
  mode_ = mode;
  {
    std::lock_guard guard(video_.lock());
    video_.setMode(VideoMode::kGraphics);
  }
  // The mouse driver gets the graphics screen's height here, and the text-mode line count back in
  // closegraph.
  mouse_.setScreenHeight(Video::kHeight);
  defaults();
  result_ = grOk;
}

void Graphics::closegraph() {
  if (!active_) return;
  active_ = false;
  {
    std::lock_guard guard(video_.lock());
    video_.setMode(VideoMode::kText);
  }
  mouse_.setScreenHeight(MouseDriver::kTextModeLines);
}

// Reading the result clears it, so each error is reported once; until it is read, a later error
// overwrites it.
int Graphics::graphresult() {
  const int r = result_;
  result_ = grOk;
  return r;
}

void Graphics::setFillStyle(int pattern, int color) {
  if (pattern < 0 || pattern >= static_cast<int>(kFillPatterns.size())) {
    result_ = grError;
    return;
  }
  state_.fillPattern = pattern;
  state_.fillColor = color;
}

void Graphics::setLineStyle(int style, unsigned pattern, int thickness) {
  if (style < 0 || style > USERBIT_LINE || (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
    result_ = grError;
    return;
  }
  state_.lineStyle = style;
  if (style == USERBIT_LINE) state_.userPattern = static_cast<uint16_t>(pattern);
  state_.thickness = thickness;
}

void Graphics::setTextStyle(int font, int direction, int size) {
  if (font != DEFAULT_FONT && !strokeFont(font)) {
    result_ = grFontNotFound;
    // For an unregistered stroke font the error stays set, but direction and size are still
    // applied and text uses the default font.
    font = DEFAULT_FONT;
  }
  state_.font = font;
  state_.direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
  // Sizes outside 1 to 10 are pulled in: 0 becomes 1, and 12 becomes 10.
  state_.charSize = std::clamp(size, 1, 10);
}

const StrokeFont* Graphics::strokeFont(int id) const {
  if (id < 1 || id > 2 || !fonts_[static_cast<std::size_t>(id)]) return nullptr;
  return &*fonts_[static_cast<std::size_t>(id)];
}

uint16_t Graphics::linePattern() const {
  return state_.lineStyle == USERBIT_LINE
             ? state_.userPattern
             : kLinePatterns[static_cast<std::size_t>(state_.lineStyle)];
}

void Graphics::drawLine(int x1, int y1, int x2, int y2, uint16_t pattern, int thickness,
                        uint8_t c) {
  // This is integer Bresenham over all octants. dy is kept negative, so x steps when 2*err >= dy
  // and y steps when 2*err <= dx; on a diagonal step both move.
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  const bool mostlyHorizontal = dx >= -dy;
  int err = dx + dy;
  int x = x1;
  int y = y1;
  for (int i = 0;; ++i) {
    // The pattern is read from bit 15 and repeats every 16 pixels counted from (x1, y1): 0xFF00
    // draws eight pixels, then skips eight.
    if (pattern & (0x8000 >> (i & 15))) {
      // Thickness spreads across the line's minor axis: a thickness of 3 plots offsets -1 to 1 at
      // each step, while 1 plots only the line itself.
      for (int t = -(thickness / 2); t <= thickness / 2; ++t) {
        if (mostlyHorizontal) {
          video_.plot(x, y + t, c);
        } else {
          video_.plot(x + t, y, c);
        }
      }
    }
    // The end test follows the plot, so the end point is drawn when the pattern allows, and a line
    // from a point to itself plots one pixel.
    if (x == x2 && y == y2) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Graphics::fillSpan(int y, int x1, int x2) {
  if (y < 0 || y >= Video::kHeight) return;
  const auto& rows = kFillPatterns[static_cast<std::size_t>(state_.fillPattern)];
  // Patterns are anchored at the screen's origin through y & 7 and x & 7, so separate fills line
  // up. Clear bits paint colour 0 rather than leaving the pixel as it was.
  const uint8_t bits = rows[static_cast<std::size_t>(y & 7)];
  const auto fc = static_cast<uint8_t>(state_.fillColor & 0x0F);
  for (int x = std::max(x1, 0); x <= std::min(x2, Video::kWidth - 1); ++x) {
    video_.plot(x, y, (bits & (0x80 >> (x & 7))) ? fc : 0);
  }
}

void Graphics::clear() {
  std::lock_guard guard(video_.lock());
  video_.clearPixels();
  video_.changed();
  state_.cpX = 0;
  state_.cpY = 0;
}

void Graphics::putPixel(int x, int y, int colour) {
  std::lock_guard guard(video_.lock());
  video_.plot(x, y, static_cast<uint8_t>(colour & 0x0F));
  video_.changed();
}

uint8_t Graphics::getPixel(int x, int y) {
  std::lock_guard guard(video_.lock());
  if (x < 0 || y < 0 || x >= Video::kWidth || y >= Video::kHeight) return 0;
  return video_.pixel(x, y);
}

void Graphics::line(int x1, int y1, int x2, int y2) {
  std::lock_guard guard(video_.lock());
  drawLine(x1, y1, x2, y2, linePattern(), state_.thickness, colour());
  video_.changed();
}

void Graphics::rectangle(int l, int t, int r, int b) {
  std::lock_guard guard(video_.lock());
  const uint16_t p = linePattern();
  drawLine(l, t, r, t, p, state_.thickness, colour());
  drawLine(r, t, r, b, p, state_.thickness, colour());
  drawLine(r, b, l, b, p, state_.thickness, colour());
  drawLine(l, b, l, t, p, state_.thickness, colour());
  video_.changed();
}

void Graphics::bar(int l, int t, int r, int b) {
  std::lock_guard guard(video_.lock());
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  for (int y = t; y <= b; ++y) fillSpan(y, l, r);
  video_.changed();
}

// This takes no lock of its own: bar, rectangle and line each lock the video for their part.
void Graphics::bar3d(int l, int t, int r, int b, int depth, bool top) {
  bar(l, t, r, b);
  rectangle(l, t, r, b);
  if (depth > 0) {
    // The receding edges of the bar's right side and, if asked, its top.
    const int d = depth;
    // The receding edges rise three quarters of their run: depth 8 gives dy 6, so the back corner
    // of (r, b) is (r + 8, b - 6).
    const int dy = depth * 3 / 4;
    line(r, b, r + d, b - dy);
    line(r + d, b - dy, r + d, t - dy);
    if (top) {
      line(r + d, t - dy, l + d, t - dy);
      line(l + d, t - dy, l, t);
      line(r, t, r + d, t - dy);
    }
  }
}

void Graphics::fillPoly(int n, const int* points) {
  // points holds n (x, y) pairs, 2n ints in all, and the polygon closes from the last vertex back
  // to the first.
  if (n < 2 || points == nullptr) return;
  std::lock_guard guard(video_.lock());
  // Vertex k's coordinates.
  const auto px = [points](int k) { return points[static_cast<std::size_t>(k) * 2]; };
  const auto py = [points](int k) { return points[static_cast<std::size_t>(k) * 2 + 1]; };
  int minY = py(0);
  int maxY = py(0);
  for (int i = 1; i < n; ++i) {
    minY = std::min(minY, py(i));
    maxY = std::max(maxY, py(i));
  }
  // Even-odd scan conversion through pixel centres; each edge counts from
  // its upper end up to, not including, its lower end.
  std::vector<double> xs;
  for (int y = std::max(minY, 0); y <= std::min(maxY, Video::kHeight - 1); ++y) {
    xs.clear();
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      int xa = px(i), ya = py(i);
      int xb = px(j), yb = py(j);
      // Horizontal edges add no crossing, and the half-open row range counts a vertex shared by
      // two edges once. For the square (0,0)-(10,0)-(10,10)-(0,10), row 5 crosses at 0 and 10 and
      // fills 0 to 10. Row 10 gets no span, and the outline drawn below covers it.
      if (ya == yb) continue;
      if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
      }
      if (y < ya || y >= yb) continue;
      xs.push_back(xa + static_cast<double>(y - ya) * (xb - xa) / (yb - ya));
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      fillSpan(y, static_cast<int>(std::ceil(xs[k])), static_cast<int>(std::floor(xs[k + 1])));
    }
  }
  // The outline in the current colour and line style.
  const uint16_t p = linePattern();
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    drawLine(px(i), py(i), px(j), py(j), p, state_.thickness, colour());
  }
  video_.changed();
}

void Graphics::fillEllipse(int cx, int cy, int rx, int ry) {
  std::lock_guard guard(video_.lock());
  rx = std::abs(rx);
  ry = std::abs(ry);
  // Interior: on each row, the pixels whose centres lie inside the ellipse.
  for (int dy = -ry; dy <= ry; ++dy) {
    // The half-width on row dy is rx·sqrt(1 - dy²/ry²), rounded. With rx 10, ry 5 and dy 3 that is
    // 10 × 0.8 = 8, giving the span cx - 8 to cx + 8. With ry 0, the single row is full width.
    const double f = ry == 0 ? 1.0 : 1.0 - static_cast<double>(dy) * dy / (double(ry) * ry);
    const auto w = static_cast<int>(std::floor(rx * std::sqrt(std::max(f, 0.0)) + 0.5));
    fillSpan(cy + dy, cx - w, cx + w);
  }
  // Outline: the midpoint ellipse in the current colour, always solid; a
  // flat one is a line.
  const uint8_t c = colour();
  // A zero radius makes the outline a solid line through the centre: horizontal for ry 0, vertical
  // for rx 0.
  if (rx == 0 || ry == 0) {
    drawLine(cx - rx, cy - ry, cx + rx, cy + ry, 0xFFFF, 1, c);
    video_.changed();
    return;
  }
  auto plot4 = [&](int x, int y) {
    video_.plot(cx + x, cy + y, c);
    video_.plot(cx - x, cy + y, c);
    video_.plot(cx + x, cy - y, c);
    video_.plot(cx - x, cy - y, c);
  };
  const double a2 = double(rx) * rx;
  const double b2 = double(ry) * ry;
  int x = 0;
  int y = ry;
  double d1 = b2 - a2 * ry + 0.25 * a2;
  // Midpoint algorithm: the first region steps x until the slope passes -1 (b²x >= a²y), and the
  // second steps y down to 0. Each point is mirrored into all four quadrants.
  while (b2 * x < a2 * y) {
    plot4(x, y);
    if (d1 < 0) {
      d1 += b2 * (2 * x + 3);
    } else {
      d1 += b2 * (2 * x + 3) + a2 * (-2 * y + 2);
      --y;
    }
    ++x;
  }
  double d2 = b2 * (x + 0.5) * (x + 0.5) + a2 * (y - 1) * (y - 1) - a2 * b2;
  while (y >= 0) {
    plot4(x, y);
    if (d2 > 0) {
      d2 += a2 * (-2 * y + 3);
    } else {
      d2 += b2 * (2 * x + 2) + a2 * (-2 * y + 3);
      ++x;
    }
    --y;
  }
  video_.changed();
}

void Graphics::outText(int x, int y, std::string_view text) {
  std::lock_guard guard(video_.lock());
  const uint8_t c = colour();
  if (const StrokeFont* font = strokeFont(state_.font)) {
    // Stroke glyphs are drawn as solid one-pixel lines in the current colour, whatever the line
    // style.
    drawStrokeText(*font, state_.charSize, state_.direction, state_.horiz, state_.vert, x, y, text,
                   [&](int x1, int y1, int x2, int y2) { drawLine(x1, y1, x2, y2, 0xFFFF, 1, c); });
  } else {
    drawBitmapText(state_.charSize, state_.direction, state_.horiz, state_.vert, x, y, text,
                   [&](int px, int py) { video_.plot(px, py, c); });
  }
  video_.changed();
}

int Graphics::textWidth(std::string_view text) const {
  if (const StrokeFont* font = strokeFont(state_.font)) {
    return strokeTextWidth(*font, state_.charSize, text);
  }
  return bitmapTextWidth(state_.charSize, text);
}

int Graphics::textHeight(std::string_view /*text*/) const {
  if (const StrokeFont* font = strokeFont(state_.font)) {
    return strokeTextHeight(*font, state_.charSize);
  }
  return bitmapTextHeight(state_.charSize);
}

}  // namespace pc
