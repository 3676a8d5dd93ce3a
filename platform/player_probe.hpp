// Where a host learns how far the program's speaker player has played, for
// the play cursor. The machine knows nothing of the program: the place that
// builds it, which does, installs a probe reading the player's variables,
// and the host port calls it under the CPU lock, where no timer tick
// changes them halfway through the read.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace pc {

// Where the program draws its recording on the screen: the wave area's
// columns [0, columns) and its lines top to bottom.
struct WaveArea {
  int columns = 0;
  int top = 0;
  int bottom = 0;
  friend bool operator==(const WaveArea&, const WaveArea&) = default;
};

class PlayerProbe {
 public:
  // The next sample the player will play, counted from the recording's
  // start; none while it is not playing the recording.
  using NextSample = std::function<std::optional<int64_t>()>;

  // From any thread; a null `nextSample` removes the probe.
  void install(NextSample nextSample, WaveArea area) {
    const std::lock_guard guard(lock_);
    nextSample_ = std::move(nextSample);
    area_ = area;
  }
  // What the probe reads; none without one. The caller holds the CPU lock.
  std::optional<int64_t> nextSample() const {
    const std::lock_guard guard(lock_);
    return nextSample_ ? nextSample_() : std::nullopt;
  }
  WaveArea area() const {
    const std::lock_guard guard(lock_);
    return area_;
  }

 private:
  mutable std::mutex lock_;
  NextSample nextSample_;
  WaveArea area_;
};

}  // namespace pc
