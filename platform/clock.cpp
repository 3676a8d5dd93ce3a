#include "platform/clock.hpp"

#include <chrono>
#include <mutex>

namespace pc {

Clock::~Clock() {
  stopRealTime();
}

void Clock::advanceTo(uint64_t target) {
  for (;;) {
    std::lock_guard guard(cpu_.lock());
    for (int i = 0; i < kTicksPerBatch; ++i) {
      const uint64_t next = pit_.nextTick();
      if (next > target) {
        now_.store(target, std::memory_order_release);
        wakeDelays(target);
        return;
      }
      now_.store(next, std::memory_order_release);
      pit_.ticked();
      ticks_.fetch_add(1, std::memory_order_relaxed);
      pic_.raise();
      while (pic_.takeDeliverable()) cpu_.hardwareInterrupt(0x08);
    }
  }
}

void Clock::stepTicks(uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) advanceTo(pit_.nextTick());
}

void Clock::startRealTime() {
  if (thread_.joinable()) return;
  stop_ = false;
  manual_ = false;
  thread_ = std::thread([this] {
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    const auto start = steady_clock::now();
    const uint64_t base = now();
    while (!stop_) {
      std::this_thread::sleep_for(milliseconds(1));
      const auto elapsed = duration_cast<microseconds>(steady_clock::now() - start).count();
      advanceTo(base + static_cast<uint64_t>(elapsed) * kPitInputHz / 1'000'000u);
    }
  });
}

void Clock::stopRealTime() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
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
    if (until < wakeAt_.load()) wakeAt_ = until;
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
  if (from + 1 < wakeAt_.load()) wakeAt_ = from + 1;
  delayDone_.wait_for(guard, std::chrono::milliseconds(20));
}

}  // namespace pc
