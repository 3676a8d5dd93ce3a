#include "host/sdl/window.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "host/edit/work_policy.hpp"
#include "host/picture/full_screen_way.hpp"
#include "host/picture/window_scale.hpp"
#include "host/sdl/window_title.hpp"
#include "host/sdl/x_window_manager.hpp"

namespace host {
namespace {

constexpr int kScreenW = pc::HostPort::kWidth;
constexpr int kScreenH = pc::HostPort::kHeight;
// The text cursor blinks on and off at this half period.
constexpr Uint32 kCursorBlinkMs = 267;

// The largest 4:3 rectangle that fits the output, centred.
SDL_Rect pictureRect(int outW, int outH) {
  int w = outW;
  int h = outW * 3 / 4;
  if (h > outH) {
    h = outH;
    w = outH * 4 / 3;
  }
  return SDL_Rect{(outW - w) / 2, (outH - h) / 2, w, h};
}

// The smallest rectangle of the screen holding every pixel that differs.
SharpScaler::Area changedArea(const ZeroedPixels& before, const ZeroedPixels& after) {
  SharpScaler::Area area{kScreenW, kScreenH, 0, 0};
  for (int y = 0; y < kScreenH; ++y) {
    const uint32_t* a = before.data() + static_cast<std::ptrdiff_t>(y) * kScreenW;
    const uint32_t* b = after.data() + static_cast<std::ptrdiff_t>(y) * kScreenW;
    if (std::equal(a, a + kScreenW, b)) continue;
    int left = 0, right = kScreenW;
    while (a[left] == b[left]) ++left;
    while (a[right - 1] == b[right - 1]) --right;
    area.left = std::min(area.left, left);
    area.right = std::max(area.right, right);
    area.top = std::min(area.top, y);
    area.bottom = y + 1;
  }
  return area;
}

}  // namespace

Window::~Window() {
  if (window_) SDL_DestroyWindow(window_);
}

bool Window::open(std::string& error) {
  SDL_Rect usable{0, 0, 1280, 960};
  SDL_GetDisplayUsableBounds(0, &usable);
  const WindowScale fitted = windowScale(settings_.scale, usable.w, usable.h);
  if (fitted.broughtDown) {
    std::fprintf(stderr, "malvix: %s\n",
                 scaleBroughtDownLine(settings_.scale, fitted, usable.w, usable.h).c_str());
  }
  const int scale = fitted.scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // Full screen from the start is reached as Alt+Enter reaches it, before
  // the window is shown, so that Alt+Enter gives back a window of the size
  // it would have had.
  if (settings_.fullscreen) flags |= SDL_WINDOW_HIDDEN;
  TitleFacts named;  // the file's name from the start, nothing unsaved yet
  named.input = settings_.input;
  const std::string title = windowTitle(named);
  window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             640 * scale, 480 * scale, flags);
  if (!window_) return fail(error, "cannot open a window");
  setWindowTitle(window_, title);
  if (settings_.fullscreen) {
    enterFullScreen();
    SDL_ShowWindow(window_);
  }
  // Under X the window surface is shared memory the server reads straight
  // from; SDL would otherwise put an OpenGL texture in between, which on a
  // software OpenGL driver costs more than the whole picture. A user's own
  // choice of the hint stands.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::string_view(driver) == "x11" &&
      SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  if (!SDL_GetWindowSurface(window_)) return fail(error, "cannot draw in the window");
  SDL_StartTextInput();
  return true;
}

void Window::present(bool force, const pc::HostPort::Marker& marker,
                     const pc::HostPort::PointerShown& pointer) {
  // Changes from here on are told again, so none is missed while this
  // picture is taken.
  port_.presenting();
  const pc::FrameInfo frame = port_.frame();
  const bool textMode = frame.mode == pc::VideoMode::kText;
  lastText_ = textMode;
  const bool cursorOn = textMode && (SDL_GetTicks() / kCursorBlinkMs) % 2 == 0;
  const uint64_t key = frame.key ^ (cursorOn ? 0x8000000000000000ull : 0);
  // The framebuffer follows the window's size (in pixels, on a high-density
  // display too); asking for it again after a resize makes a new one.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const bool resized = surface->w != lastOutW_ || surface->h != lastOutH_;
  const bool sameShown = pointer.x == lastShown_.x && pointer.y == lastShown_.y;
  const bool sameMarks = marker.x == lastMarkerX_ && sameShown;
  if (!force && !resized && key == lastKey_ && sameMarks) return;
  // Only the text cursor blinked: its cell is all there is to draw again.
  const bool blinkOnly = !force && !resized && textMode && frame.key == lastFrameKey_ &&
                         cursorOn != lastCursorOn_ && sameMarks;
  lastShown_ = pointer;
  lastKey_ = key;
  lastFrameKey_ = frame.key;
  lastCursorOn_ = cursorOn;
  lastMarkerX_ = marker.x;
  lastOutW_ = surface->w;
  lastOutH_ = surface->h;
  picture_ = pictureRect(surface->w, surface->h);
  if (picture_.w <= 0 || picture_.h <= 0) return;
  scaler_.resize(kScreenW, kScreenH, picture_.w, picture_.h);
  const bool whole = force || resized;
  const std::optional<SharpScaler::Area> area =
      blinkOnly ? blinkArea(cursorOn, frame.key) : std::nullopt;
  const SharpScaler::Area drawn = area ? *area : render(whole, cursorOn, marker, pointer);
  if (drawn.empty() || !scaleInto(surface, drawn, whole)) return;
  showOnScreen(drawn, whole);
  settle();
}

std::optional<SharpScaler::Area> Window::blinkArea(bool cursorOn, uint64_t frameKey) {
  const std::optional<pc::HostPort::Area> blink =
      port_.renderBlink(pixels_.data(), cursorOn, frameKey);
  if (!blink) return std::nullopt;
  if (blink->right <= blink->left) return SharpScaler::Area{};
  return scaler_.reach(SharpScaler::Area{blink->left, blink->top, blink->right, blink->bottom});
}

// What changed since the last picture is all that is scaled and shown
// again.
SharpScaler::Area Window::render(bool whole, bool cursorOn, const pc::HostPort::Marker& marker,
                                 const pc::HostPort::PointerShown& pointer) {
  previous_.swap(pixels_);
  const pc::FrameInfo rendered = port_.render(pixels_.data(), cursorOn, marker, pointer);
  lastFrameKey_ = rendered.key;
  return whole ? SharpScaler::Area{0, 0, picture_.w, picture_.h}
               : scaler_.reach(changedArea(previous_, pixels_));
}

// What the window needs only once the first picture is on screen: the
// first picture is then not held up by them.
void Window::settle() {
  if (settled_) return;
  settled_ = true;
  SDL_SetWindowMinimumSize(window_, 320, 240);
  // The program draws its own pointer.
  SDL_ShowCursor(SDL_DISABLE);
}

// The bars beside or above and below the picture, black; the picture
// itself is about to be drawn over, so it is not cleared first.
void Window::fillBars(SDL_Surface* surface) const {
  const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
  const int right = picture_.x + picture_.w, bottom = picture_.y + picture_.h;
  const SDL_Rect bars[] = {{0, 0, surface->w, picture_.y},
                           {0, bottom, surface->w, surface->h - bottom},
                           {0, picture_.y, picture_.x, picture_.h},
                           {right, picture_.y, surface->w - right, picture_.h}};
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
  }
}

bool Window::scaleInto(SDL_Surface* surface, const SharpScaler::Area& area, bool whole) {
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    lastOutW_ = 0;  // all of it again next time
    return false;
  }
  if (whole) fillBars(surface);
  auto* origin = static_cast<uint8_t*>(surface->pixels) +
                 static_cast<std::ptrdiff_t>(picture_.y) * surface->pitch +
                 static_cast<std::ptrdiff_t>(picture_.x) * surface->format->BytesPerPixel;
  if (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
      surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
    scaler_.scale(pixels_.data(), reinterpret_cast<uint32_t*>(origin), surface->pitch / 4, area);
  } else {
    scaled_.resize(static_cast<std::size_t>(picture_.w) * static_cast<std::size_t>(picture_.h));
    scaler_.scale(pixels_.data(), scaled_.data(), picture_.w, area);
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(area.top) * picture_.w + area.left;
    SDL_ConvertPixels(area.right - area.left, area.bottom - area.top, SDL_PIXELFORMAT_RGB888,
                      scaled_.data() + from, picture_.w * 4, surface->format->format,
                      origin + static_cast<std::ptrdiff_t>(area.top) * surface->pitch +
                          static_cast<std::ptrdiff_t>(area.left) * surface->format->BytesPerPixel,
                      surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return true;
}

void Window::showOnScreen(const SharpScaler::Area& area, bool whole) {
  if (whole) {
    SDL_UpdateWindowSurface(window_);
    return;
  }
  const SDL_Rect shown{picture_.x + area.left, picture_.y + area.top, area.right - area.left,
                       area.bottom - area.top};
  SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
}

Uint32 Window::untilCursorBlinks() const {
  if (!lastText_) return SDL_MAX_UINT32;
  return kCursorBlinkMs - SDL_GetTicks() % kCursorBlinkMs;
}

bool Window::cursorBlinkedSince(Uint32 then) const {
  return lastText_ && SDL_GetTicks() / kCursorBlinkMs != then / kCursorBlinkMs;
}

SDL_FPoint Window::onFramebuffer(int wx, int wy) const {
  int winW = 1, winH = 1;
  SDL_GetWindowSize(window_, &winW, &winH);
  const double sx = lastOutW_ > 0 ? double(lastOutW_) / winW : 1.0;
  const double sy = lastOutH_ > 0 ? double(lastOutH_) / winH : 1.0;
  return SDL_FPoint{static_cast<float>(wx * sx - picture_.x),
                    static_cast<float>(wy * sy - picture_.y)};
}

bool Window::onPicture(int wx, int wy) const {
  const SDL_FPoint p = onFramebuffer(wx, wy);
  return p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(picture_.w) &&
         p.y < static_cast<float>(picture_.h);
}

pc::PointerEvent Window::pointer(int wx, int wy, uint16_t buttons) const {
  const SDL_FPoint p = onFramebuffer(wx, wy);
  const double px = p.x;
  const double py = p.y;
  const int x = picture_.w > 0 ? static_cast<int>(px * kScreenW / picture_.w) : 0;
  const int y = picture_.h > 0 ? static_cast<int>(py * kScreenH / picture_.h) : 0;
  return pc::PointerEvent{std::clamp(x, 0, kScreenW - 1), std::clamp(y, 0, kScreenH - 1), buttons};
}

void Window::toggleFullscreen() {
  if (windowedPlace_) {
    const SDL_Rect place = *windowedPlace_;
    windowedPlace_.reset();
    SDL_SetWindowSize(window_, place.w, place.h);
    SDL_SetWindowPosition(window_, place.x, place.y);
  } else if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    SDL_SetWindowFullscreen(window_, 0);
  } else {
    enterFullScreen();
  }
}

void Window::enterFullScreen() {
  if (fullScreenWay(windowManagerFacts(window_)) == FullScreenWay::kSdl) {
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  SDL_Rect screen;
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
  SDL_Rect place;
  SDL_GetWindowPosition(window_, &place.x, &place.y);
  SDL_GetWindowSize(window_, &place.w, &place.h);
  windowedPlace_ = place;
  SDL_SetWindowPosition(window_, screen.x, screen.y);
  SDL_SetWindowSize(window_, screen.w, screen.h);
  SDL_RaiseWindow(window_);
}

bool Window::fail(std::string& error, const char* what) {
  error = std::string(what) + " (" + SDL_GetError() + ")";
  return false;
}

}  // namespace host
