#include "platform/clock.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

namespace pc {

Clock::~Clock() {
  {
    const std::lock_guard guard(planLock_);
    running_ = false;
    ending_ = true;
  }
  replan_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Clock::advanceTo(uint64_t target) {
  // A driver that starts behind the time (a sound card opened again) waits
  // until its own time has caught up: the time never runs back.
  if (target < now()) return;
  for (;;) {
    std::lock_guard guard(cpu_.lock());
    for (int i = 0; i < kTicksPerBatch; ++i) {
      const std::optional<uint64_t> tick = pit_.tickBy(target);
      if (!tick) {
        now_.store(target, std::memory_order_release);
        wakeDelays(target);
        return;
      }
      now_.store(*tick, std::memory_order_release);
      ticks_.fetch_add(1, std::memory_order_relaxed);
      pic_.raise();
      while (pic_.takeDeliverable()) cpu_.hardwareInterrupt(0x08);
    }
  }
}

void Clock::stepTicks(uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) advanceTo(pit_.nextTick());
}

bool Clock::readyRealTime() {
  if (thread_.joinable()) return true;
  try {
    thread_ = std::thread([this] { timeThread(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool Clock::startRealTime() {
  if (!readyRealTime()) return false;
  manual_ = false;
  {
    const std::lock_guard guard(planLock_);
    running_ = true;
  }
  replan_.notify_all();
  return true;
}

void Clock::timeThread() {
  std::unique_lock plan(planLock_);
  for (;;) {
    replan_.wait(plan, [this] { return running_ || ending_; });
    if (ending_) return;
    advancing_ = true;
    runInRealTime(plan);
    advancing_ = false;
    replan_.notify_all();  // a stop waits for this
  }
}

void Clock::runInRealTime(std::unique_lock<std::mutex>& plan) {
  using std::chrono::microseconds;
  using Steady = std::chrono::steady_clock;
  // Fast ticks (the player's 16,572 a second) run in batches of at least
  // this, about a sound card's buffer; a plan is looked at again at least
  // this often.
  constexpr auto kShortestStep = std::chrono::milliseconds(10);
  constexpr auto kLongestStep = std::chrono::milliseconds(100);
  const auto start = Steady::now();
  const uint64_t base = now();
  const auto clockAt = [&](Steady::time_point t) {
    const auto us = std::chrono::duration_cast<microseconds>(t - start).count();
    return base + static_cast<uint64_t>(us) * kPitInputHz / 1'000'000u;
  };
  const auto timeOf = [&](uint64_t clock) {
    if (clock <= base) return start;
    const uint64_t us = ((clock - base) * 1'000'000u + kPitInputHz - 1) / kPitInputHz;
    // Far beyond the longest step anyway: kept from overflowing.
    return start + microseconds(std::min<uint64_t>(us, uint64_t{1} << 40));
  };
  auto last = start;
  while (running_ && !ending_) {
    rescheduled_ = false;
    // The ticks of a slow timer (the BIOS's 18.2 a second) run in batches
    // of the longest step: nothing between sees them but a program waiting
    // for the time, and a delay or idle wait is due on its own.
    uint64_t ticksDue = pit_.nextTick();
    if (pit_.divisor() >= kSlowTimerPeriod)
      ticksDue = std::max(ticksDue, clockAt(last + kLongestStep));
    const uint64_t due = std::min(ticksDue, wakeAt_.load());
    const auto when = std::clamp(timeOf(due), last + kShortestStep, last + kLongestStep);
    if (Steady::now() < when) {
      replan_.wait_until(plan, when, [this] { return !running_ || ending_ || rescheduled_; });
      continue;
    }
    plan.unlock();
    last = Steady::now();
    advanceTo(clockAt(last));
    plan.lock();
  }
}

void Clock::rescheduled() {
  {
    const std::lock_guard guard(planLock_);
    rescheduled_ = true;
  }
  replan_.notify_all();
}

void Clock::stopRealTime() {
  std::unique_lock plan(planLock_);
  running_ = false;
  replan_.notify_all();
  replan_.wait(plan, [this] { return !advancing_; });
}

void Clock::delay(unsigned milliseconds) {
  const uint64_t clocks = uint64_t{milliseconds} * kPitInputHz / 1000u;
  if (manual_) {
    advance(clocks);
    return;
  }
  const uint64_t until = now() + clocks;
  std::unique_lock guard(delayLock_);
  while (now() < until) {
    if (until < wakeAt_.load()) {
      wakeAt_ = until;
      rescheduled();
    }
    // The wait is also bounded, so that a driver that hands over to another
    // (a sound card that stops) is never waited on for long.
    delayDone_.wait_for(guard, std::chrono::milliseconds(100));
  }
}

void Clock::wakeDelays(uint64_t reached) {
  if (reached < wakeAt_.load(std::memory_order_relaxed)) return;
  {
    std::lock_guard guard(delayLock_);
    wakeAt_ = kNobodyWaits;
  }
  delayDone_.notify_all();
}

void Clock::idle() {
  if (manual_) {
    advanceTo(pit_.nextTick());
    return;
  }
  // Asleep until the time moves on (a tick may have run), however often its
  // driver advances it; bounded, as in delay().
  const uint64_t from = now();
  std::unique_lock guard(delayLock_);
  if (now() != from) return;
  if (from + 1 < wakeAt_.load()) {
    wakeAt_ = from + 1;
    rescheduled();
  }
  delayDone_.wait_for(guard, std::chrono::milliseconds(20));
}

}  // namespace pc
