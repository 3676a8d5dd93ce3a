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
  while (now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Clock::idle() {
  if (!manual_) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  } else {
    advanceTo(pit_.nextTick());
  }
}

}  // namespace pc
