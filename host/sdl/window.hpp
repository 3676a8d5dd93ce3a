// The window that shows the machine's screen: 640 x 350 at 4:3, as an EGA
// monitor showed it, scaled sharply, resizable, full screen on request. It
// reads the picture through the host port, on the window's thread, while
// the program draws on its own, scales it on the CPU straight into the
// window's own framebuffer (SDL's window surface: shared memory with the X
// server where there is one) and shows it 1:1; no GPU pass stands between
// a change and the screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/sharp_scaler.hpp"
#include "host/picture/zeroed_pixels.hpp"
#include "host/settings/settings.hpp"
#include "platform/host_port.hpp"

namespace host {

class Window {
 public:
  Window(pc::HostPort& port, const Settings& settings) : port_(port), settings_(settings) {}
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window; false with `error` set when it cannot.
  bool open(std::string& error);
  // Presents the picture when it changed since the last present, or always
  // when `force`.
  // `pointer`: where the pointer is shown while the window clicks a control
  // for the user (HostPort::PointerShown).
  void present(bool force, const pc::HostPort::Marker& marker = {},
               const pc::HostPort::PointerShown& pointer = {});
  // How long until the picture changes by itself, the host drawing no new
  // frame: the next blink of the text cursor in text mode; SDL's largest
  // wait otherwise.
  Uint32 untilCursorBlinks() const;
  // Whether the text cursor has blinked since SDL's tick `then`.
  bool cursorBlinkedSince(Uint32 then) const;
  // Window coordinates to the 640 x 350 screen, as the picture was last
  // presented.
  pc::PointerEvent pointer(int wx, int wy, uint16_t buttons) const;
  // Whether window coordinates fall on the picture rather than on the black
  // bars around it.
  bool onPicture(int wx, int wy) const;
  // Alt+Enter: full screen, or the window back as it was. Full screen is
  // SDL's where the window manager carries it out; otherwise the window
  // itself is moved to the screen's corner and sized to it, and given its
  // place and size back after.
  void toggleFullscreen();
  // For the title and the questions asked over the window.
  SDL_Window* sdlWindow() const { return window_; }

  // The picture last presented, 0x00RRGGBB.
  const ZeroedPixels& presented() const { return pixels_; }

 private:
  bool fail(std::string& error, const char* what);
  // The text cursor's cell drawn again, as an area of the picture (empty:
  // nothing to show); none when the port cannot draw the blink alone.
  std::optional<SharpScaler::Area> blinkArea(bool cursorOn, uint64_t frameKey);
  // The screen drawn again: the whole picture, or the area that changed.
  SharpScaler::Area render(bool whole, bool cursorOn, const pc::HostPort::Marker& marker,
                           const pc::HostPort::PointerShown& pointer);
  // `area` of the picture scaled into the framebuffer (the bars around it
  // too when `whole`); false when the framebuffer could not be locked.
  bool scaleInto(SDL_Surface* surface, const SharpScaler::Area& area, bool whole);
  void fillBars(SDL_Surface* surface) const;
  void settle();
  // The framebuffer shown: the whole window, or `area` of the picture.
  void showOnScreen(const SharpScaler::Area& area, bool whole);
  void enterFullScreen();
  // Window coordinates to the framebuffer's, relative to the picture's corner.
  SDL_FPoint onFramebuffer(int wx, int wy) const;

  pc::HostPort& port_;
  const Settings& settings_;
  SDL_Window* window_ = nullptr;
  // Set while the window is sized to the screen in place of full screen:
  // where it was and how large.
  std::optional<SDL_Rect> windowedPlace_;
  SharpScaler scaler_;
  std::vector<uint32_t> scaled_;  // when the framebuffer is not 0x00RRGGBB
  SDL_Rect picture_{0, 0, 640, 480};
  int lastOutW_ = 0, lastOutH_ = 0;
  uint64_t lastKey_ = 0;
  uint64_t lastFrameKey_ = 0;  // the screen and pointer the picture shows, without the blink
  bool lastCursorOn_ = false;
  int lastMarkerX_ = -1;                  // the marker's column in the picture last presented
  pc::HostPort::PointerShown lastShown_;  // the pointer shown instead, last presented
  bool lastText_ = false;                 // the picture last presented was in text mode
  bool settled_ = false;                  // settle() has run
  static constexpr std::size_t kPixels =
      static_cast<std::size_t>(pc::HostPort::kWidth) * pc::HostPort::kHeight;
  ZeroedPixels pixels_ = ZeroedPixels(kPixels);
  ZeroedPixels previous_ = ZeroedPixels(kPixels);  // the picture presented before
};

}  // namespace host
