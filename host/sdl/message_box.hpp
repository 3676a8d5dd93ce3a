// SDL's message boxes, made so that a termination signal never waits for
// the user to answer one.
//
// SDL shows a box from a child process of its own (on X11 a fork of the
// window's thread, on Wayland zenity) and waits for that child, holding
// the window's thread: a signal noted meanwhile would be handed on only
// once the box is answered, and a logout that finds a box up would end the
// editor with SIGKILL and its edits unsaved. So the thread that watches
// for signals closes every box up by ending its child; the box returns
// kClosedBySignal and the window's loop hands the signal on at once.
// Before and after the window's loop, SignalsCloseBoxes does the same.
//
// A box's process ends with Malvix, even one killed by SIGKILL: it is
// given SIGKILL as its parent-death signal the moment it is forked.
#pragma once

#include <SDL.h>

#include <atomic>
#include <thread>

#include "host/session/box.hpp"

namespace host {

// Shows `box` over `parent` (none: a box of its own), its long lines
// broken to fit the screen; SDL's native box, which needs no SDL_Init. A
// box closed by closeMessageBoxes() ends kClosedBySignal.
BoxAnswer showBox(const Box& box, SDL_Window* parent);

// From any thread: ends the box shown now, if any, and any shown until it
// is gone; returns once no box is up (or after a second at most).
void closeMessageBoxes();

// Where no window's loop watches for signals: while one lives, SIGINT,
// SIGTERM and SIGHUP are noted (catchTerminationSignals) and close every
// box up, until the box shown meanwhile has returned; the caller then
// takes the signal (takePendingSignal) and ends as it says.
class SignalsCloseBoxes {
 public:
  SignalsCloseBoxes();
  ~SignalsCloseBoxes();
  SignalsCloseBoxes(const SignalsCloseBoxes&) = delete;
  SignalsCloseBoxes& operator=(const SignalsCloseBoxes&) = delete;

 private:
  void watch();

  std::atomic<bool> done_{false};
  std::thread watcher_;
};

}  // namespace host
