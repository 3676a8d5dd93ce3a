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
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (screen_) SDL_DestroyTexture(screen_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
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
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) return fail(error, "cannot draw in the window");
  screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenW, kScreenH);
  if (!screen_) return fail(error, "cannot create the screen texture");
  SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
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
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  if (!force && key == lastKey_ && outW == lastOutW_ && outH == lastOutH_) return;
  lastKey_ = key;
  lastOutW_ = outW;
  lastOutH_ = outH;

  port_.render(pixels_.data(), cursorOn);
  SDL_UpdateTexture(screen_, nullptr, pixels_.data(), kScreenW * 4);

  // Sharp scaling: enlarge by whole pixels to at least the picture's size,
  // then smooth the last fraction down, so that every source pixel keeps
  // crisp edges and the same size.
  picture_ = pictureRect(outW, outH);
  const int kx = std::max(1, (picture_.w + kScreenW - 1) / kScreenW);
  const int ky = std::max(1, (picture_.h + kScreenH - 1) / kScreenH);
  if (!scaled_ || kx != scaledKx_ || ky != scaledKy_) {
    if (scaled_) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                kScreenW * kx, kScreenH * ky);
    if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    scaledKx_ = kx;
    scaledKy_ = ky;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &picture_);
  } else {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, screen_, nullptr, &picture_);
  }
  SDL_RenderPresent(renderer_);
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
