#include "host/sdl/window_loop.hpp"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "host/picture/play_cursor.hpp"
#include "host/process/termination_signals.hpp"
#include "host/sdl/window.hpp"
#include "host/sdl/work_keeper.hpp"
#include "host/sdl/x_errors.hpp"
#include "host/sound/sound_output.hpp"

namespace host {
namespace {

// The longest the window waits for an event before it looks at the picture
// and the sound card on its own (a program drawing for long without
// polling, a card that stalls); a finished picture, input, a signal and the
// text cursor's blink wake it sooner.
constexpr Uint32 kLookMs = 250;
// While no card drives the time (it rests, or there is none) nothing can
// stall: the look is a safety net only, and comes this seldom.
constexpr Uint32 kRestingLookMs = 1000;
// A blink of the text cursor due this soon after a look is the look too, so
// that the title screen wakes once a blink rather than twice.
constexpr Uint32 kLookSlackMs = 50;
// How often the play cursor moves while the editor plays: a display frame.
constexpr Uint32 kCursorFrameMs = 16;
// The longest the window waits for the program's first picture.
constexpr Uint32 kFirstPictureMs = 250;

// Key codes as the keyboard buffer holds them: ASCII, or 0 followed by the
// scan code for keys without one.
std::vector<uint8_t> keyCodes(const SDL_Keysym& k) {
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
  if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) {
    return {0, static_cast<uint8_t>(0x3B + (k.sym - SDLK_F1))};
  }
  return {};  // printable keys arrive as text
}

// The mouse driver's bit for an SDL button: 0 left, 1 right, 2 middle.
uint16_t buttonBit(Uint8 sdlButton) {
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

// SDL's video drivers that draw into memory only.
bool showsNothing(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy";
}

}  // namespace

int runInWindow(pc::HostPort& port, const Settings& settings, const std::function<void()>& entry) {
  // The program ends on SIGINT and SIGTERM through the machine, so that it
  // leaves the way Ctrl-Break makes it leave; SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "malvix: no display to open the window on (%s)\n", SDL_GetError());
    return 1;
  }
  // Without a display SDL falls back to a video driver that shows nothing,
  // and the program would wait at a screen nobody sees. Only a user who
  // asks for such a driver by name gets it.
  if (const char* driver = SDL_GetCurrentVideoDriver();
      driver != nullptr && showsNothing(driver) && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    std::fprintf(stderr,
                 "malvix: no display to open the window on (set SDL_VIDEODRIVER=%s to run "
                 "without one)\n",
                 driver);
    SDL_Quit();
    return 1;
  }
  ignoreWakeupsToClosedWindows();
  int status = 1;
  {
    Window window(port, settings);
    std::string error;
    if (!window.open(error)) {
      std::fprintf(stderr, "malvix: %s\n", error.c_str());
      SDL_Quit();
      return 1;
    }
    catchTerminationSignals();
    SoundOutput sound(port, "malvix", settings.soundBufferSamples);
    // Keeps the editor's work: saving, undo, the question on closing.
    WorkKeeper work(port, settings);
    port.setStateKeeper(&work);

    const Uint32 programEnded = SDL_RegisterEvents(4);
    const Uint32 pictureChanged = programEnded + 1;
    const Uint32 signalNoted = programEnded + 2;
    const Uint32 soundWanted = programEnded + 3;
    // A card at rest is opened again by the loop (checkDevice), woken by
    // the speaker's first edge; a card slow to open at the start is
    // started by the loop, woken once it is open.
    sound.restWhenQuiet(std::chrono::seconds(settings.soundRestSeconds), [soundWanted] {
      SDL_Event e{};
      e.type = soundWanted;
      SDL_PushEvent(&e);
    });
    port.setPictureListener([pictureChanged] {
      SDL_Event e{};
      e.type = pictureChanged;
      SDL_PushEvent(&e);
    });
    std::atomic<bool> ended{false};
    std::thread program([&] {
      status = port.run(entry);
      ended = true;
      SDL_Event e{};
      e.type = programEnded;
      SDL_PushEvent(&e);
    });

    // A signal wakes the loop through an event of its own, so that the loop
    // need not look for one at a steady pace.
    std::thread signalWatcher([signalNoted] {
      while (waitForSignal()) {
        SDL_Event e{};
        e.type = signalNoted;
        SDL_PushEvent(&e);
      }
    });

    // The first picture shown is the program's first finished one (its
    // title), not the empty screen before it: until then an exposed window
    // waits for it, for kFirstPictureMs at most.
    bool shown = false;
    // The play cursor, where the sample heard is in view.
    pc::HostPort::Marker marker;
    const auto playCursor = [&port, &sound] { return playCursorMarker(port, sound.heardBehind()); };

    const auto cursorMayMove = [&port, &sound] {
      return playCursorMayMove(port, sound.heardBehind());
    };

    // How often the loop looks on its own: the card that drives the time may
    // change from one turn to the next.
    const auto lookPeriod = [&sound] { return sound.playing() ? kLookMs : kRestingLookMs; };

    const Uint32 started = SDL_GetTicks();
    Uint32 lastLook = started;
    uint16_t buttons = 0;
    while (!ended) {
      SDL_Event e;
      bool finished = false;  // the program finished a picture
      bool exposed = false;
      const Uint32 sinceLook = SDL_GetTicks() - lastLook;
      const Uint32 lookMs = lookPeriod();
      const Uint32 untilLook = lookMs - std::min(lookMs, sinceLook);
      const Uint32 untilBlink = window.untilCursorBlinks();
      Uint32 wait = untilBlink <= untilLook + kLookSlackMs ? untilBlink : untilLook;
      if (!shown) wait = std::min(wait, kFirstPictureMs);
      // The play cursor moves at the display's pace while the editor plays,
      // until the sound has passed the view (a scroll is a pass of the
      // editor, whose finished picture wakes the loop).
      if (cursorMayMove() || marker.x >= 0) wait = std::min(wait, kCursorFrameMs);
      if (SDL_WaitEventTimeout(&e, static_cast<int>(wait))) {
        do {
          switch (e.type) {
            case SDL_QUIT:
              if (work.mayClose(window.sdlWindow())) port.requestTermination(0);
              break;
            case SDL_KEYDOWN: {
              const SDL_Keysym& k = e.key.keysym;
              if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
                window.toggleFullscreen();
              } else if (k.sym == SDLK_PAUSE && (k.mod & KMOD_CTRL)) {
                port.requestBreak();  // Ctrl+Break
              } else if (!work.key(k, window.sdlWindow())) {
                for (uint8_t code : keyCodes(k)) port.pushKey(code);
              }
              break;
            }
            case SDL_TEXTINPUT:
              for (const char* c = e.text.text; *c != '\0'; ++c) {
                const auto ch = static_cast<unsigned char>(*c);
                if (ch >= 0x20 && ch < 0x7F) port.pushKey(ch);
              }
              break;
            case SDL_MOUSEMOTION:
              port.pushPointer(window.pointer(e.motion.x, e.motion.y, buttons));
              break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
              // Each press and release is its own event, so that a quick
              // click reaches the program whole. A press on the black bars
              // around the picture is no press at all (the pointer still
              // goes to the picture's nearest edge): at the edge of the
              // screen lie controls such as the title box, which quits.
              if (e.type == SDL_MOUSEBUTTONDOWN) {
                if (window.onPicture(e.button.x, e.button.y)) {
                  buttons = static_cast<uint16_t>(buttons | buttonBit(e.button.button));
                }
              } else {
                buttons = static_cast<uint16_t>(buttons & ~buttonBit(e.button.button));
              }
              port.pushPointer(window.pointer(e.button.x, e.button.y, buttons));
              break;
            case SDL_WINDOWEVENT:
              if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                  e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                exposed = true;
              }
              break;
            default:
              if (e.type == pictureChanged) finished = true;
              break;
          }
        } while (SDL_PollEvent(&e));
      }
      forwardPendingSignal(port, [&work](int sig) { work.signalled(sig); });
      sound.checkDevice();
      work.tick(window.sdlWindow());
      // Presented: each finished picture, once; the whole window when it was
      // exposed or resized; the text cursor's blink; and, every kLookMs
      // (kRestingLookMs while no card drives the time),
      // whatever else has changed (a program drawing for long without
      // polling).
      const Uint32 now = SDL_GetTicks();
      if (!shown && (finished || now - started >= kFirstPictureMs)) shown = true;
      const bool due = now - lastLook >= lookPeriod() || window.cursorBlinkedSince(lastLook);
      const int markerWas = marker.x;
      marker = playCursor();
      if (shown && (exposed || finished || due || marker.x != markerWas)) {
        window.present(exposed, marker);
        lastLook = now;
      }
    }
    stopWaitingForSignals();
    signalWatcher.join();
    program.join();
    port.setPictureListener(nullptr);
    port.setStateKeeper(nullptr);
  }
  quitSdl();
  return status;
}

}  // namespace host
