// What the host hands the machine: key codes for the keyboard buffer,
// pointer events for the mouse, and the request to end the program (the
// window closed, a signal). The program's waits block here.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace pc {

// The pointer as the host sees it: a position on the 640 x 350 screen and
// the buttons held (bit 0 left, bit 1 right, bit 2 middle).
struct PointerEvent {
  int x = 0;
  int y = 0;
  uint16_t buttons = 0;
};

class Input {
 public:
  using Clock = std::chrono::steady_clock;

  // --- host side (any thread) ---
  void pushKey(uint8_t code);
  void pushPointer(PointerEvent event);
  void requestTermination(int status);
  // Ctrl-Break pressed: DOS notices it during the program's next DOS call.
  void requestBreak();
  // Ends the program's present (or next) idle wait for the pointer early,
  // as its time-out would, so that the program's next pass comes at once.
  void wakeIdleWait();

  // --- program side ---
  // Called on the program's thread whenever it polls for input (reads or
  // waits for a key or the pointer): the end of a pass of its drawing. Set
  // before the program runs.
  void setPollObserver(std::function<void()> observer) { pollObserver_ = std::move(observer); }
  // Next key code, waiting for one. Returns nullopt when termination was
  // requested while waiting (or before).
  std::optional<uint8_t> waitKey();
  bool keyAvailable();
  // Next pointer event; waits until `deadline` at most. nullopt on time-out
  // or termination, and for an `idle` wait also when wakeIdleWait ended it.
  std::optional<PointerEvent> waitPointer(Clock::time_point deadline, bool idle = false);
  std::optional<PointerEvent> nextPointer();
  bool terminationRequested();
  // Takes a pending Ctrl-Break, if any.
  bool takeBreak();
  int terminationStatus();

  // The time the mouse's pacing goes by. Under the test clock it stands
  // still until the program waits: a wait for input that finds none moves
  // it to the wait's deadline at once.
  Clock::time_point now();
  void useTestClock();

  // --- observation, for tests: how often the program has started to wait
  // for a key, and waiting until it is waiting again; waiting until it
  // waits for the pointer with nothing left to take.
  uint64_t keyWaits();
  bool waitForKeyWait(uint64_t after, std::chrono::milliseconds timeout);
  bool waitForPointerWait(std::chrono::milliseconds timeout);
  // How many pointer events wait to be taken, for a host that holds back
  // what it sends while the program is behind.
  std::size_t pointerEventsWaiting();

 private:
  void polled() {
    if (pollObserver_) pollObserver_();
  }

  std::function<void()> pollObserver_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<uint8_t> keys_;
  std::deque<PointerEvent> pointer_;
  bool terminate_ = false;
  bool break_ = false;
  bool wakeIdle_ = false;
  int terminationStatus_ = 0;
  uint64_t keyWaits_ = 0;
  bool waitingForKey_ = false;
  bool waitingForPointer_ = false;
  bool testClock_ = false;
  Clock::time_point testNow_{};
};

}  // namespace pc
