// Virtual time, counted in PIT input clocks. It advances in real time
// (driven by the sound card while audio runs, otherwise by a timer thread of
// the host), or by a test's hand. Due timer ticks run in small batches under
// the CPU lock, so a tick waits while the foreground has interrupts off.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/cpu.hpp"
#include "platform/pic.hpp"
#include "platform/pit.hpp"

namespace pc {

class Clock {
 public:
  // How many ticks run under one hold of the CPU lock.
  static constexpr int kTicksPerBatch = 32;
  // A timer at least this slow (100 ticks a second or fewer) has its ticks
  // run by the timer thread a tenth of a second at a time.
  static constexpr uint32_t kSlowTimerPeriod = kPitInputHz / 100;

  Clock(Cpu& cpu, Pit& pit, Pic& pic) : cpu_(cpu), pit_(pit), pic_(pic) {}
  ~Clock();

  uint64_t now() const { return now_.load(std::memory_order_acquire); }
  // Runs every tick due up to `target` and sets the time to it; nothing
  // when the time is already past it.
  void advanceTo(uint64_t target);
  void advance(uint64_t clocks) { advanceTo(now() + clocks); }
  // Runs exactly `n` more ticks of channel 0, stopping at the last.
  void stepTicks(uint64_t n);
  uint64_t ticks() const { return ticks_.load(std::memory_order_relaxed); }

  // A thread of the host advances the time in step with the real clock. It
  // sleeps until the next tick or the end of a delay or idle wait is due:
  // 10 ms at least, so that fast ticks run in batches as a sound card's
  // buffers do, and 100 ms at most, the slow timer's ticks waiting for the
  // 100 ms; so an idle machine costs ten wakes a second. The thread is
  // made at the first start and kept, asleep, between a stop and the next
  // start: a sound card that rests or stops hands the time over without a
  // new thread, which the system might refuse. False when it cannot make
  // that first thread (time then stands still until a later call makes it).
  bool startRealTime();
  // Makes that thread now, asleep, so that a later start needs none; false
  // when the system cannot.
  bool readyRealTime();
  // Returns once the thread advances the time no more.
  void stopRealTime();
  // The next tick or delay may now be due sooner than the timer thread
  // planned (the timer was given a new count): it plans again.
  void rescheduled();
  // The host's sound output advances the time as it plays.
  void setDrivenBySound() { manual_ = false; }
  // The test clock: time moves only by hand (and by idle()).
  bool manual() const { return manual_; }

  // A loop of the program that waits for the timer handler: on the test
  // clock it advances time by one tick, in real time it sleeps until the
  // time has moved on.
  void idle();
  // Lets `milliseconds` of virtual time pass: on the test clock at once;
  // otherwise asleep until the time that drives the clock has reached it.
  void delay(unsigned milliseconds);

 private:
  Cpu& cpu_;
  Pit& pit_;
  Pic& pic_;
  std::atomic<uint64_t> now_{0};
  std::atomic<uint64_t> ticks_{0};
  std::thread thread_;
  std::atomic<bool> manual_{true};
  void wakeDelays(uint64_t reached);
  // The timer thread: asleep until running_, then in step with the real
  // clock until it is not, for the clock's life.
  void timeThread();
  void runInRealTime(std::unique_lock<std::mutex>& plan);

  // The timer thread's plan: it sleeps on `replan_` until its next step is
  // due, unless `rescheduled_`, a stop or the end comes first.
  std::mutex planLock_;
  std::condition_variable replan_;
  bool rescheduled_ = false;  // under planLock_
  bool running_ = false;      // under planLock_: wanted to drive the time
  bool advancing_ = false;    // under planLock_: it is driving the time
  bool ending_ = false;       // under planLock_: the clock goes

  // A delay asleep until the time reaches wakeAt_; the time's driver wakes
  // it once it has.
  static constexpr uint64_t kNobodyWaits = std::numeric_limits<uint64_t>::max();
  std::atomic<uint64_t> wakeAt_{kNobodyWaits};
  std::mutex delayLock_;
  std::condition_variable delayDone_;
};

}  // namespace pc
