/*
 * Carries input from host threads to the program's thread. Host calls queue key codes and pointer
 * events or raise the termination, Ctrl-Break and idle-wake flags. Program calls take them,
 * blocking on one condition variable that every change notifies. All state sits under a single
 * mutex. Waits set a waiting flag and notify as they begin, which is how the test helpers see that
 * the program is blocked. Under the test clock, `now` returns a stored time that only a pointer
 * wait finding nothing moves forward.
 */
#include "platform/input.hpp"

namespace pc {

void Input::pushKey(uint8_t code) {
  {
    std::lock_guard guard(lock_);
    keys_.push_back(code);
  }
  changed_.notify_all();
}

void Input::pushPointer(PointerEvent event) {
  {
    std::lock_guard guard(lock_);
    // Movements without a change of buttons collapse into the latest one;
    // a change of buttons is never lost, however quick the click.
    if (!pointer_.empty() && pointer_.back().buttons == event.buttons) {
      pointer_.back() = event;
    } else {
      pointer_.push_back(event);
    }
  }
  changed_.notify_all();
}

void Input::requestTermination(int status) {
  {
    std::lock_guard guard(lock_);
    // Only the first request sets the status: requestTermination(3) then requestTermination(5)
    // leaves 3.
    if (!terminate_) terminationStatus_ = status;
    terminate_ = true;
  }
  changed_.notify_all();
}

void Input::requestBreak() {
  {
    std::lock_guard guard(lock_);
    break_ = true;
  }
  changed_.notify_all();
}

void Input::wakeIdleWait() {
  {
    std::lock_guard guard(lock_);
    wakeIdle_ = true;
  }
  changed_.notify_all();
}

bool Input::takeBreak() {
  std::lock_guard guard(lock_);
  const bool pending = break_;
  break_ = false;
  return pending;
}

std::optional<uint8_t> Input::waitKey() {
  polled();
  std::unique_lock guard(lock_);
  ++keyWaits_;
  waitingForKey_ = true;
  // This notify lets waitForKeyWait see the wait begin. The count rises before blocking, so a test
  // can tell a new wait from an earlier one.
  changed_.notify_all();
  changed_.wait(guard, [this] { return terminate_ || break_ || !keys_.empty(); });
  waitingForKey_ = false;
  // Termination wins even over queued keys. A break alone ends the wait without taking a key,
  // unless one arrived too.
  if (terminate_ || keys_.empty()) return std::nullopt;
  const uint8_t code = keys_.front();
  keys_.pop_front();
  return code;
}

bool Input::keyAvailable() {
  polled();
  std::lock_guard guard(lock_);
  return !keys_.empty();
}

Input::Clock::time_point Input::now() {
  std::lock_guard guard(lock_);
  return testClock_ ? testNow_ : Clock::now();
}

void Input::useTestClock() {
  std::lock_guard guard(lock_);
  testClock_ = true;
  // A fixed start, one hour past the epoch, so runs under the test clock see the same times.
  testNow_ = Clock::time_point{} + std::chrono::hours(1);
}

std::optional<PointerEvent> Input::waitPointer(Clock::time_point deadline, bool idle) {
  polled();
  std::unique_lock guard(lock_);
  // A wake that is already pending ends this idle wait at once. It returns a queued event if there
  // is one, else nullopt.
  if (idle && wakeIdle_) {
    wakeIdle_ = false;
    if (pointer_.empty()) return std::nullopt;
  }
  // With nothing to take, the wait returns at once and the clock jumps to the deadline. A deadline
  // before testNow_ leaves the clock alone, so it never runs backward.
  if (testClock_ && pointer_.empty() && !terminate_ && !break_) {
    if (deadline > testNow_) testNow_ = deadline;
    return std::nullopt;
  }
  waitingForPointer_ = true;
  changed_.notify_all();
  changed_.wait_until(guard, deadline, [this, idle] {
    return terminate_ || break_ || !pointer_.empty() || (idle && wakeIdle_);
  });
  waitingForPointer_ = false;
  // Cleared after every idle wait, so a wake that raced a time-out or an event does not also end
  // the next idle wait.
  if (idle) wakeIdle_ = false;
  if (terminate_ || pointer_.empty()) return std::nullopt;
  const PointerEvent event = pointer_.front();
  pointer_.pop_front();
  return event;
}

std::optional<PointerEvent> Input::nextPointer() {
  polled();
  std::lock_guard guard(lock_);
  if (pointer_.empty()) return std::nullopt;
  const PointerEvent event = pointer_.front();
  pointer_.pop_front();
  return event;
}

bool Input::terminationRequested() {
  std::lock_guard guard(lock_);
  return terminate_;
}

int Input::terminationStatus() {
  std::lock_guard guard(lock_);
  return terminationStatus_;
}

std::size_t Input::pointerEventsWaiting() {
  std::lock_guard guard(lock_);
  return pointer_.size();
}

uint64_t Input::keyWaits() {
  std::lock_guard guard(lock_);
  return keyWaits_;
}

bool Input::waitForKeyWait(uint64_t after, std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  // True only once a wait started after count `after` is blocked with no key queued; false on
  // time-out.
  return changed_.wait_for(guard, timeout,
                           [&] { return waitingForKey_ && keyWaits_ > after && keys_.empty(); });
}

bool Input::waitForPointerWait(std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  return changed_.wait_for(guard, timeout, [&] { return waitingForPointer_ && pointer_.empty(); });
}

}  // namespace pc
