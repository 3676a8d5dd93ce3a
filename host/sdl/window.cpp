#include "host/sdl/window.hpp"

#include <algorithm>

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

}  // namespace

Window::~Window() {
  if (window_) SDL_DestroyWindow(window_);
}

bool Window::open(std::string& error) {
  int scale = settings_.scale;
  if (scale == 0) {
    SDL_Rect usable{0, 0, 1280, 960};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = 2;
    while (scale > 1 && (640 * scale > usable.w || 480 * scale > usable.h)) --scale;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Malvix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale,
                             480 * scale, flags);
  if (!window_) return fail(error, "cannot open a window");
  SDL_SetWindowMinimumSize(window_, 320, 240);
  if (!SDL_GetWindowSurface(window_)) return fail(error, "cannot draw in the window");
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return true;
}

void Window::present(bool force) {
  // Changes from here on are told again, so none is missed while this
  // picture is taken.
  port_.presenting();
  const pc::FrameInfo frame = port_.frame();
  const bool textMode = frame.mode == pc::VideoMode::Text;
  const bool cursorOn = textMode && (SDL_GetTicks() / kCursorBlinkMs) % 2 == 0;
  const uint64_t key = frame.key ^ (cursorOn ? 0x8000000000000000ull : 0);
  // The framebuffer follows the window's size (in pixels, on a high-density
  // display too); asking for it again after a resize makes a new one.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  const int outW = surface->w, outH = surface->h;
  const bool resized = outW != lastOutW_ || outH != lastOutH_;
  if (!force && !resized && key == lastKey_) return;
  lastKey_ = key;
  lastOutW_ = outW;
  lastOutH_ = outH;

  port_.render(pixels_.data(), cursorOn);
  picture_ = pictureRect(outW, outH);
  if (picture_.w <= 0 || picture_.h <= 0) return;
  scaler_.resize(kScreenW, kScreenH, picture_.w, picture_.h);

  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (force || resized) {
    // The bars beside or above and below the picture.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  if (direct) {
    auto* base = static_cast<uint8_t*>(surface->pixels);
    auto* at = reinterpret_cast<uint32_t*>(base + static_cast<std::ptrdiff_t>(picture_.y) *
                                                      surface->pitch) +
               picture_.x;
    scaler_.scale(pixels_.data(), at, surface->pitch / 4);
  } else {
    scaled_.resize(static_cast<std::size_t>(picture_.w) * static_cast<std::size_t>(picture_.h));
    scaler_.scale(pixels_.data(), scaled_.data(), picture_.w);
    auto* at = static_cast<uint8_t*>(surface->pixels) +
               static_cast<std::ptrdiff_t>(picture_.y) * surface->pitch +
               static_cast<std::ptrdiff_t>(picture_.x) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(picture_.w, picture_.h, SDL_PIXELFORMAT_RGB888, scaled_.data(),
                      picture_.w * 4, surface->format->format, at, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (force || resized) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, &picture_, 1);
  }
}

pc::PointerEvent Window::pointer(int wx, int wy, uint16_t buttons) const {
  int winW = 1, winH = 1;
  SDL_GetWindowSize(window_, &winW, &winH);
  const double sx = lastOutW_ > 0 ? double(lastOutW_) / winW : 1.0;
  const double sy = lastOutH_ > 0 ? double(lastOutH_) / winH : 1.0;
  const double px = wx * sx - picture_.x;
  const double py = wy * sy - picture_.y;
  const int x = picture_.w > 0 ? static_cast<int>(px * kScreenW / picture_.w) : 0;
  const int y = picture_.h > 0 ? static_cast<int>(py * kScreenH / picture_.h) : 0;
  return pc::PointerEvent{std::clamp(x, 0, kScreenW - 1), std::clamp(y, 0, kScreenH - 1), buttons};
}

void Window::toggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Window::fail(std::string& error, const char* what) {
  error = std::string(what) + " (" + SDL_GetError() + ")";
  return false;
}

}  // namespace host
