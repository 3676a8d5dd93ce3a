// Everything a host needs from the machine, and all that it may touch: the
// program's run, the picture (taken under the adapter's lock), the input,
// the speaker's edges, and who drives time. The window, the in-process test
// host and the tools reach the machine through this port only.
//
// Threads: `run` on the program's thread; the picture and the input from
// any thread; `advanceTimeTo` only from the thread that drives time (the
// sound card's callback), which is also where the speaker's edges arrive.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_result.hpp"
#include "platform/failure_notes.hpp"
#include "platform/input.hpp"
#include "platform/player_probe.hpp"
#include "platform/speaker.hpp"
#include "platform/state_port.hpp"
#include "platform/video.hpp"

namespace pc {

class Machine;

// What a picture shows.
struct FrameInfo {
  VideoMode mode = VideoMode::kText;
  // Changes whenever the picture does: the screen's contents, the pointer.
  uint64_t key = 0;
};

class HostPort {
 public:
  static constexpr int kWidth = Video::kWidth;
  static constexpr int kHeight = Video::kHeight;

  explicit HostPort(Machine& machine) : machine_(machine) {}

  // --- the program ---
  // Runs the program's entry on the calling thread until it ends and
  // returns its exit status.
  int run(const std::function<void()>& entry);
  // When the program ended by abort(), whose message names no cause: the
  // last failure the machine saw (a file, memory, the mouse driver, the
  // processor), its kind and one line; kind None and no text otherwise or
  // when it saw none.
  Failure abortCause() const;

  // --- the picture ---
  FrameInfo frame() const;
  // Renders the picture into kWidth x kHeight pixels of 0x00RRGGBB: the
  // screen, with the mouse pointer over it when it shows; in text mode the
  // cursor when `cursorOn`. Says what it rendered.
  FrameInfo render(uint32_t* out, bool cursorOn) const;
  // A part of the picture, in its pixels: columns [left, right), lines
  // [top, bottom).
  struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  // For a picture rendered before whose only change since is the text
  // cursor's blink (its key was `key`): renders the cursor's cell again,
  // the cursor on or off, with the pointer over it when it is there, and
  // says where; an empty area when the cursor is off the screen. Nothing,
  // and `out` untouched, when the picture has changed in any other way or
  // is not in text mode: it is then to be rendered whole.
  std::optional<Area> renderBlink(uint32_t* out, bool cursorOn, uint64_t key) const;
  // A host's own vertical line drawn by the adapter over the graphics
  // picture and under the pointer, as the pointer is: in the framebuffer's
  // coordinates, column `x` from line `top` to `bottom`, in palette colour
  // `colour`. The screen's contents never change for it.
  struct Marker {
    int x = -1;  // none when outside the screen
    int top = 0;
    int bottom = 0;
    uint8_t colour = 0;
  };
  FrameInfo render(uint32_t* out, bool cursorOn, const Marker& marker) const;
  // Where a host shows the graphics picture's pointer instead of where the
  // driver has it: while the host clicks a control for the user, the
  // program sees the pointer there and the user sees it where it was. x
  // below 0: where the driver has it. Shown or hidden as the driver says.
  struct PointerShown {
    int x = -1;
    int y = 0;
  };
  FrameInfo render(uint32_t* out, bool cursorOn, const Marker& marker,
                   const PointerShown& shown) const;
  // The text cells and the graphics pixels, for hosts that read the screen
  // back.
  void copyScreen(Video::Contents& out) const;
  // Told, on the program's thread, when the picture has changed; repeated
  // changes before the host presents are told once. Null: nobody listens.
  void setPictureListener(std::function<void()> listener);
  // The host is about to present: later changes are told again.
  void presenting();

  // --- input ---
  void pushKey(uint8_t code);
  void pushPointer(PointerEvent event);
  // How many pointer events pushed the program has not taken yet.
  std::size_t pointerEventsWaiting();
  // Ctrl-Break pressed.
  void requestBreak();
  // The program is to end at its next wait or DOS call, with `status`.
  void requestTermination(int status);

  // --- sound and time ---
  // Virtual time, in PIT input clocks.
  uint64_t now() const;
  // Where the speaker line's edges go, with their times. Null: nowhere.
  void setSpeakerSink(Speaker::EdgeSink sink);
  // Whether the speaker's line is high now.
  bool speakerLine() const;
  // The sound card drives time: its callback calls advanceTimeTo with the
  // time its buffers have reached.
  void driveTimeBySound();
  void advanceTimeTo(uint64_t clock);
  // A timer thread of the machine drives time in step with the real clock
  // (no sound card, or one that stopped), until stopTimeThread. False when
  // the thread cannot be started now: asked again later, it may be.
  bool driveTimeByRealClock();
  // Makes that timer thread now, asleep, so that handing the time to it
  // later needs no new thread; false when the system cannot.
  bool readyTimeThread();
  void stopTimeThread();
  // Whether the timer ticks slowly (at most 100 times a second, as the BIOS
  // leaves it), so that no player runs (Clock::kSlowTimerPeriod).
  bool timerSlow() const;

  // --- observation, for a host that drives the program by script ---
  // How often the program has begun to wait for a key, and waiting until it
  // has begun a wait after the `after`th.
  uint64_t keyWaits();
  bool waitForKeyWait(uint64_t after, std::chrono::milliseconds timeout);

  // --- the editor's state (platform/state_port.hpp) ---
  // The keeper told of the editor's state at the top of its passes, and
  // asked there for a state to put back; null: none. Set before the
  // program runs, cleared once it has ended or from any thread.
  void setStateKeeper(StateKeeper* keeper);
  // The editor's next pass at once (after an undo is asked for).
  void wakeEditor();
  // The size on the host of the file the program opened last (its
  // recording), as it was when opened; -1 before any. On the program's
  // thread (a state keeper's `changed`).
  int64_t lastOpenedFileSize() const;
  // The editor's view window as of its last pass: first sample and width.
  StatePort::View editorView() const;
  // A host's own line on the program's text screen: `text` from (column,
  // row), in `attribute`; false in graphics mode.
  bool writeText(int column, int row, std::string_view text, uint8_t attribute);

  // --- the player (platform/player_probe.hpp) ---
  // The probe that reads the program's speaker player, and where the
  // program draws the recording: installed by the place that builds the
  // machine, which knows the program. A null `nextSample`: none.
  void setPlayerProbe(PlayerProbe::NextSample nextSample, WaveArea area);
  // The next sample the player will play, counted from the recording's
  // start, read through the probe under the CPU lock (one consistent
  // reading of the player's variables); none while it is not playing the
  // recording or without a probe.
  std::optional<int64_t> playerPosition() const;
  // Where the program draws the recording, as the probe's installer said.
  WaveArea waveArea() const;

  // --- files ---
  // A host file given to a tool by its path, opened for reading as a DOS
  // handle: the handle, or why not.
  [[nodiscard]] DosResult<int> adoptHostFile(const std::string& path);

 private:
  Machine& machine_;
};

}  // namespace pc
