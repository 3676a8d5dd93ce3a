#include "host/sdl/window_loop.hpp"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "host/pacing/window_wait.hpp"
#include "host/picture/play_cursor.hpp"
#include "host/process/termination_signals.hpp"
#include "host/sdl/input_translation.hpp"
#include "host/sdl/loop_events.hpp"
#include "host/sdl/message_box.hpp"
#include "host/sdl/window.hpp"
#include "host/sdl/window_interface.hpp"
#include "host/sdl/window_video.hpp"
#include "host/sdl/x_errors.hpp"
#include "host/session/session.hpp"
#include "host/sound/sound_output.hpp"
#include "host/sound/stall_rule.hpp"

namespace host {
namespace {

static_assert(std::chrono::milliseconds(kCardCheckMs) == card::kCheckPeriod,
              "the loop checks the card as often as its stall rule expects");

// The program on a thread of its own, and a thread that turns each signal
// into an event, so that the loop need not look for one at a steady pace.
class ProgramThreads {
 public:
  // Starts both threads; `error` says why when the system cannot (then
  // neither runs, and ended() is true at once).
  ProgramThreads(pc::HostPort& port, const std::function<void()>& entry, const LoopEvents& events,
                 std::string& error)
      : port_(port) {
    try {
      signalWatcher_ = std::thread([type = events.signalNoted] {
        while (waitForSignal()) {
          pushLoopEvent(type);
          // A box up would hold the loop until answered.
          closeMessageBoxes();
        }
      });
      program_ = std::thread([this, &entry, type = events.programEnded] {
        status_ = port_.run(entry);
        ended_ = true;
        pushLoopEvent(type);
      });
    } catch (const std::system_error& e) {
      error = "cannot start a thread: " + e.code().message();
      stopWaitingForSignals();
      if (signalWatcher_.joinable()) signalWatcher_.join();
      ended_ = true;
    }
  }
  ~ProgramThreads() { finish(); }
  ProgramThreads(const ProgramThreads&) = delete;
  ProgramThreads& operator=(const ProgramThreads&) = delete;

  bool ended() const { return ended_; }
  // Joins both threads once the program has ended, and leaves the port
  // with no listener and no keeper; the program's exit status.
  int finish() {
    if (program_.joinable()) {
      stopWaitingForSignals();
      signalWatcher_.join();
      program_.join();
      port_.setPictureListener(nullptr);
      port_.setStateKeeper(nullptr);
    }
    return status_;
  }

 private:
  pc::HostPort& port_;
  int status_ = 1;
  std::atomic<bool> ended_{false};
  std::thread program_;
  std::thread signalWatcher_;
};

// What a turn's events ask of the presenting.
struct TurnEvents {
  bool pictureFinished = false;
  bool exposed = false;  // exposed or resized: the whole window again
};

// The loop's turns: wait for events as long as the pacing allows, hand the
// input to the session, look at signals and the sound card, let the
// session take its turn, and present what is due.
class WindowTurns {
 public:
  WindowTurns(pc::HostPort& port, Window& window, SoundOutput& sound, Session& session,
              const LoopEvents& events, const Settings& settings)
      : port_(port),
        window_(window),
        sound_(sound),
        session_(session),
        events_(events),
        showPlayCursor_(settings.playCursor) {}

  void turn();

 private:
  // One event: input to the session, the window's own and the loop's noted.
  void take(const SDL_Event& e, TurnEvents& turn);
  uint32_t waitMs() const;
  void present(const TurnEvents& turn);
  pc::HostPort::Marker playCursor() const;
  bool playCursorMayMove() const;

  pc::HostPort& port_;
  Window& window_;
  SoundOutput& sound_;
  Session& session_;
  LoopEvents events_;
  // The player is read for the view following the sound too: the line is
  // drawn only when asked for.
  bool showPlayCursor_ = true;
  // The first picture shown is the program's first finished one (its
  // title), not the empty screen before it: until then an exposed window
  // waits for it, for kFirstPictureMs at most.
  bool shown_ = false;
  pc::HostPort::Marker marker_;         // the play cursor as last presented
  pc::HostPort::PointerShown pointer_;  // the pointer shown for a click, as last presented
  const Uint32 started_ = SDL_GetTicks();
  Uint32 lastLook_ = started_;  // when the loop last presented
};

void WindowTurns::turn() {
  TurnEvents events;
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, static_cast<int>(waitMs()))) {
    do {
      take(e, events);
    } while (SDL_PollEvent(&e));
  }
  if (const int sig = takePendingSignal(); sig != 0) session_.handle(SignalNoted{sig});
  sound_.checkDevice();
  session_.turn(TurnNow{sound_.heardBehind(), NoticeClock::now()});
  present(events);
}

void WindowTurns::take(const SDL_Event& e, TurnEvents& turn) {
  if (const std::optional<InputEvent> input = inputEvent(e, window_)) {
    session_.handle(*input);
  } else if (e.type == SDL_WINDOWEVENT) {
    turn.exposed = turn.exposed || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
  } else if (e.type == events_.pictureChanged) {
    // The program's end, a signal and a card wanted only wake the loop,
    // whose turn looks for them.
    turn.pictureFinished = true;
  }
}

uint32_t WindowTurns::waitMs() const {
  WaitConcerns concerns;
  concerns.sinceLookMs = SDL_GetTicks() - lastLook_;
  // The first card opening is looked at as often as one that plays, for
  // its start and for the end of the wait for it.
  concerns.cardDrivesTime = sound_.playing() || sound_.firstOpening();
  concerns.untilBlinkMs = window_.untilCursorBlinks();
  concerns.firstPictureShown = shown_;
  // Following the sound, the loop looks at the player as often as it
  // draws the cursor.
  concerns.playCursorMoves = playCursorMayMove() || marker_.x >= 0 ||
                             (session_.following() && session_.heard().has_value());
  return windowWaitMs(concerns);
}

// Presented: each finished picture, once; the whole window when it was
// exposed or resized; the text cursor's blink; the play cursor when it
// moved; and, once a look period, whatever else has changed (a program
// drawing for long without polling).
void WindowTurns::present(const TurnEvents& turn) {
  const Uint32 now = SDL_GetTicks();
  if (!shown_ && (turn.pictureFinished || now - started_ >= kFirstPictureMs)) shown_ = true;
  const bool due =
      now - lastLook_ >= lookPeriodMs(sound_.playing()) || window_.cursorBlinkedSince(lastLook_);
  const int markerWas = marker_.x;
  marker_ = playCursor();
  // The user's pointer moves on the picture while a key holds a control.
  const pc::HostPort::PointerShown pointerWas = pointer_;
  pointer_ = session_.pointerShown();
  const bool pointerMoved = pointer_.x != pointerWas.x || pointer_.y != pointerWas.y;
  if (shown_ &&
      (turn.exposed || turn.pictureFinished || due || marker_.x != markerWas || pointerMoved)) {
    window_.present(turn.exposed, marker_, pointer_);
    lastLook_ = now;
  }
}

// The play cursor at the sample heard, as the session read the player
// this turn.
pc::HostPort::Marker WindowTurns::playCursor() const {
  if (!showPlayCursor_) return {};
  return playCursorMarker(session_.heard(), port_);
}

bool WindowTurns::playCursorMayMove() const {
  return showPlayCursor_ && host::playCursorMayMove(session_.heard(), port_);
}

}  // namespace

int runInWindow(pc::HostPort& port, const Settings& settings, const StartFacts& facts,
                const std::function<void()>& entry, int closingLinesRow,
                const ControlPlaces& controls, std::optional<std::string>* fileToOpen) {
  const WindowVideo video;
  if (!video.started()) return 1;
  // A file dropped on the window opens it.
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  Window window(port, settings);
  std::string error;
  if (!window.open(error)) {
    std::fprintf(stderr, "malvix: %s\n", error.c_str());
    return 1;
  }
  catchTerminationSignals();
  ignoreWriteSignals();
  // The card opens while the first picture is shown: the loop's checks
  // start it.
  SoundOutput sound(port, "malvix", settings.soundBufferSamples, SoundOutput::OpenWait::kInChecks);
  // Takes the input and keeps the editor's work: saving, undo, the
  // question on closing.
  WindowInterface ui(window);
  Session session(port, ui, settings, facts, closingLinesRow, controls);
  port.setStateKeeper(&session);
  const DisplayLoss displayLoss([&session] { session.displayLost(); });

  const LoopEvents events = LoopEvents::registered();
  // A card at rest is opened again by the loop (checkDevice), woken by the
  // speaker's first edge; a card slow to open at the start is started by
  // the loop, woken once it is open.
  sound.restWhenQuiet(std::chrono::seconds(settings.soundRestSeconds),
                      [type = events.soundWanted] { pushLoopEvent(type); });
  port.setPictureListener([type = events.pictureChanged] { pushLoopEvent(type); });
  ProgramThreads threads(port, entry, events, error);
  if (!error.empty()) {
    std::fprintf(stderr, "malvix: %s\n", error.c_str());
    port.setPictureListener(nullptr);
    port.setStateKeeper(nullptr);
    return 1;
  }
  WindowTurns turns(port, window, sound, session, events, settings);
  while (!threads.ended()) turns.turn();
  if (fileToOpen != nullptr) *fileToOpen = session.fileToOpen();
  return threads.finish();
}

}  // namespace host
