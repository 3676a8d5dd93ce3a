/*
 * Runs the machine's program on its own thread while the calling thread owns an SDL window. The
 * calling thread feeds keys, text and mouse events into the machine's input and redraws the screen
 * when it changes. The `Window` class keeps the window, its renderer and two textures, and redraws
 * only when the frame key, the cursor blink or the output size changes. The program thread and the
 * picture notifier wake the event loop by pushing two registered SDL events. The loop ends when
 * the program thread sets `ended`; the thread is then joined and the listener cleared before
 * `SDL_Quit`.
 */
#include "host/sdl/sdl_host.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/termination_signals.hpp"

namespace host {
namespace {

constexpr int kScreenW = pc::Video::kWidth;
constexpr int kScreenH = pc::Video::kHeight;
// The text cursor blinks on and off at this half period.
constexpr Uint32 kCursorBlinkMs = 267;
// The longest the window waits for an event before it looks again (for the
// text cursor's blink and for signals); a change of the picture wakes it.
constexpr int kEventWaitMs = 50;

// The largest 4:3 rectangle that fits the output, centred.
SDL_Rect pictureRect(int outW, int outH) {
  // Example: a 1920 x 1080 output first gives h = 1440, which is too tall, so h = 1080 and w =
  // 1440, centred at x = 240, y = 0.
  int w = outW;
  int h = outW * 3 / 4;
  if (h > outH) {
    h = outH;
    w = outH * 4 / 3;
  }
  return SDL_Rect{(outW - w) / 2, (outH - h) / 2, w, h};
}

// Key codes as the keyboard buffer holds them: ASCII, or 0 followed by the
// scan code for keys without one.
std::vector<uint8_t> keyCodes(const SDL_Keysym& k) {
  // Ctrl with a letter gives the control code 1 to 26, so Ctrl+C pushes 3.
  const bool ctrl = (k.mod & KMOD_CTRL) != 0;
  if (ctrl && k.sym >= SDLK_a && k.sym <= SDLK_z) {
    return {static_cast<uint8_t>(k.sym - SDLK_a + 1)};
  }
  switch (k.sym) {
    case SDLK_ESCAPE:
      return {27};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return {13};
    case SDLK_BACKSPACE:
      return {8};
    case SDLK_TAB:
      return {9};
    case SDLK_UP:
      return {0, 0x48};
    case SDLK_DOWN:
      return {0, 0x50};
    case SDLK_LEFT:
      return {0, 0x4B};
    case SDLK_RIGHT:
      return {0, 0x4D};
    case SDLK_HOME:
      return {0, 0x47};
    case SDLK_END:
      return {0, 0x4F};
    case SDLK_PAGEUP:
      return {0, 0x49};
    case SDLK_PAGEDOWN:
      return {0, 0x51};
    case SDLK_INSERT:
      return {0, 0x52};
    case SDLK_DELETE:
      return {0, 0x53};
    case SDLK_F11:
      return {0, 0x85};
    case SDLK_F12:
      return {0, 0x86};
    default:
      break;
  }
  // SDL numbers F1 to F10 consecutively, so F1 gives 0x3B and F10 gives 0x44; F11 and F12 do not
  // follow on and are handled above.
  if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) {
    return {0, static_cast<uint8_t>(0x3B + (k.sym - SDLK_F1))};
  }
  return {};  // printable keys arrive as text
}

// The mouse driver's bit for an SDL button: 0 left, 1 right, 2 middle.
uint16_t buttonBit(Uint8 sdlButton) {
  // Other buttons give 0, which leaves the held-button mask unchanged.
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

// Owns the SDL window, renderer and textures, freeing them in the reverse order of creation; it
// draws from the machine's frame and maps mouse coordinates back onto the screen.
class Window {
 public:
  Window(pc::Machine& machine, const Settings& settings) : machine_(machine), settings_(settings) {}
  ~Window() {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (screen_) SDL_DestroyTexture(screen_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }

  bool open(std::string& error) {
    int scale = settings_.scale;
    // Scale 0 starts at 2 and steps down while 640 x 480 times the scale overflows the usable
    // display. If the bounds query fails, the 1280 x 960 default keeps 2; a usable height of 728
    // gives 1.
    if (scale == 0) {
      SDL_Rect usable{0, 0, 1280, 960};
      SDL_GetDisplayUsableBounds(0, &usable);
      scale = 2;
      while (scale > 1 && (640 * scale > usable.w || 480 * scale > usable.h)) --scale;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Malvix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               640 * scale, 480 * scale, flags);
    if (!window_) return fail(error, "cannot open a window");
    SDL_SetWindowMinimumSize(window_, 320, 240);
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // Falls back to a software renderer when no accelerated one can be made.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return fail(error, "cannot draw in the window");
    screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kScreenW, kScreenH);
    if (!screen_) return fail(error, "cannot create the screen texture");
    // Nearest-pixel sampling keeps source pixels square in the whole-number enlargement.
    SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
    SDL_ShowCursor(SDL_DISABLE);
    // Printable keys then arrive as SDL_TEXTINPUT, which is why keyCodes returns nothing for them.
    SDL_StartTextInput();
    return true;
  }

  // Presents the screen when it changed.
  void present(bool force) {
    const bool textMode = machine_.video().mode() == pc::VideoMode::Text;
    // The cursor is on while SDL_GetTicks() / 267 is even, so it toggles every 267 ms.
    const bool cursorOn = textMode && (SDL_GetTicks() / kCursorBlinkMs) % 2 == 0;
    machine_.pictureNotifier().presenting();
    // Setting the top bit while the cursor is on makes a blink change the key even when the frame
    // itself did not.
    const uint64_t key = machine_.frameKey() ^ (cursorOn ? 0x8000000000000000ull : 0);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    // Nothing is redrawn when the key and the output size both match the last present.
    if (!force && key == lastKey_ && outW == lastOutW_ && outH == lastOutH_) return;
    lastKey_ = key;
    lastOutW_ = outW;
    lastOutH_ = outH;

    machine_.renderFrame(pixels_.data(), cursorOn);
    SDL_UpdateTexture(screen_, nullptr, pixels_.data(), kScreenW * 4);

    // Sharp scaling: enlarge by whole pixels to at least the picture's size,
    // then smooth the last fraction down, so that every source pixel keeps
    // crisp edges and the same size.
    picture_ = pictureRect(outW, outH);
    // Example: a 1440 x 1080 picture of the 640 x 350 screen gives kx = 3 and ky = 4, so a 1920 x
    // 1400 texture is drawn and then smoothed down to 1440 x 1080.
    const int kx = std::max(1, (picture_.w + kScreenW - 1) / kScreenW);
    const int ky = std::max(1, (picture_.h + kScreenH - 1) / kScreenH);
    // The intermediate texture is rebuilt only when a factor changes.
    if (!scaled_ || kx != scaledKx_ || ky != scaledKy_) {
      if (scaled_) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  kScreenW * kx, kScreenH * ky);
      if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      scaledKx_ = kx;
      scaledKy_ = ky;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // When the target texture is missing or cannot be rendered to, the screen texture is copied
    // straight to the picture with nearest sampling.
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

  // Window coordinates to the 640 x 350 screen.
  pc::PointerEvent pointer(int wx, int wy, uint16_t buttons) const {
    int winW = 1, winH = 1;
    SDL_GetWindowSize(window_, &winW, &winH);
    // On a high-density display the output has more pixels than the window has points. Example: a
    // window of 800 x 600 with 1600 x 1200 output gives sx = 2; point (400, 300) lands on picture
    // pixel (800, 600), which maps to screen (320, 175).
    const double sx = lastOutW_ > 0 ? double(lastOutW_) / winW : 1.0;
    const double sy = lastOutH_ > 0 ? double(lastOutH_) / winH : 1.0;
    const double px = wx * sx - picture_.x;
    const double py = wy * sy - picture_.y;
    const int x = picture_.w > 0 ? static_cast<int>(px * kScreenW / picture_.w) : 0;
    const int y = picture_.h > 0 ? static_cast<int>(py * kScreenH / picture_.h) : 0;
    // Points on the black bars clamp to the nearest screen edge.
    return pc::PointerEvent{std::clamp(x, 0, kScreenW - 1), std::clamp(y, 0, kScreenH - 1),
                            buttons};
  }

  void toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

 private:
  bool fail(std::string& error, const char* what) {
    error = std::string(what) + " (" + SDL_GetError() + ")";
    return false;
  }

  pc::Machine& machine_;
  const Settings& settings_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screen_ = nullptr;
  SDL_Texture* scaled_ = nullptr;
  // The whole-number factors `scaled_` was made for.
  int scaledKx_ = 0, scaledKy_ = 0;
  // The picture rectangle last drawn, which is what `pointer` maps against.
  SDL_Rect picture_{0, 0, 640, 480};
  int lastOutW_ = 0, lastOutH_ = 0;
  uint64_t lastKey_ = 0;
  // One ARGB pixel per screen pixel, so a row is kScreenW * 4 bytes, the pitch given to
  // SDL_UpdateTexture.
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(kScreenW * kScreenH);
};

}  // namespace

int runInWindow(pc::Machine& machine, const Settings& settings,
                const std::function<void()>& entry) {
  // The program ends on SIGINT and SIGTERM through the machine, so that it
  // leaves the way Ctrl-Break makes it leave; SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "malvix: no display to open the window on (%s)\n", SDL_GetError());
    return 1;
  }
  // Stays 1 unless the program thread stores the machine's result.
  int status = 1;
  {
    Window window(machine, settings);
    std::string error;
    if (!window.open(error)) {
      std::fprintf(stderr, "malvix: %s\n", error.c_str());
      SDL_Quit();
      return 1;
    }
    catchTerminationSignals();
    SoundOutput sound(machine);

    // Two consecutive event types are reserved; the second wakes the loop when the picture
    // changes.
    const Uint32 programEnded = SDL_RegisterEvents(2);
    const Uint32 pictureChanged = programEnded + 1;
    // The listener only queues an event, so the wait returns early and the loop presents.
    machine.pictureNotifier().setListener([pictureChanged] {
      SDL_Event e{};
      e.type = pictureChanged;
      SDL_PushEvent(&e);
    });
    std::atomic<bool> ended{false};
    // The thread captures `status`, `ended` and the loop's locals by reference. `status` is
    // written before `ended` is set, and it is read only after the join.
    std::thread program([&] {
      status = machine.run(entry);
      ended = true;
      SDL_Event e{};
      e.type = programEnded;
      SDL_PushEvent(&e);
    });

    // The first picture is drawn at once, before any event arrives.
    window.present(true);
    uint16_t buttons = 0;
    while (!ended) {
      SDL_Event e;
      // Waits up to 50 ms, then drains every queued event before doing the per-wake work below.
      if (SDL_WaitEventTimeout(&e, kEventWaitMs)) {
        do {
          switch (e.type) {
            case SDL_QUIT:
              // Closing the window asks the program to end with status 0; the loop keeps running
              // until it has.
              machine.input().requestTermination(0);
              break;
            case SDL_KEYDOWN: {
              const SDL_Keysym& k = e.key.keysym;
              // Alt+Enter is taken by the window and never reaches the program.
              if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
                window.toggleFullscreen();
              } else if (k.sym == SDLK_PAUSE && (k.mod & KMOD_CTRL)) {
                machine.input().requestBreak();  // Ctrl+Break
              } else {
                for (uint8_t code : keyCodes(k)) machine.input().pushKey(code);
              }
              break;
            }
            case SDL_TEXTINPUT:
              for (const char* c = e.text.text; *c != '\0'; ++c) {
                const auto ch = static_cast<unsigned char>(*c);
                // Only printable ASCII is passed on; the bytes of multibyte UTF-8 characters are
                // dropped.
                if (ch >= 0x20 && ch < 0x7F) machine.input().pushKey(ch);
              }
              break;
            case SDL_MOUSEMOTION:
              machine.input().pushPointer(window.pointer(e.motion.x, e.motion.y, buttons));
              break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
              // Each press and release is its own event, so that a quick
              // click reaches the program whole.
              if (e.type == SDL_MOUSEBUTTONDOWN) {
                buttons = static_cast<uint16_t>(buttons | buttonBit(e.button.button));
              } else {
                buttons = static_cast<uint16_t>(buttons & ~buttonBit(e.button.button));
              }
              machine.input().pushPointer(window.pointer(e.button.x, e.button.y, buttons));
              break;
            case SDL_WINDOWEVENT:
              if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                  e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // Forced because an exposed or resized window must be drawn even when the frame
                // key is unchanged.
                window.present(true);
              }
              break;
            default:
              break;
          }
        } while (SDL_PollEvent(&e));
      }
      // Runs after every wake or timeout: pending signals, the sound device, then an unforced
      // present for a blink or a changed frame.
      forwardPendingSignal(machine);
      sound.checkDevice();
      window.present(false);
    }
    program.join();
    // Cleared after the join, so the listener is never called once the program thread has gone.
    machine.pictureNotifier().setListener(nullptr);
  }
  SDL_Quit();
  return status;
}

}  // namespace host
