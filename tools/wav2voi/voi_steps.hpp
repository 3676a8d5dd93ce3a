// The per-sample arithmetic of the encoder's conditioning, shared by the
// whole-signal encoder (voi_encode.cpp) and the streaming one
// (voi_stream.cpp), so that both compute every sample with the same
// operations in the same order and agree to the bit.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace malvix::voi::steps {

inline double time_constant_coefficient(double seconds, double rate) {
  return std::exp(-1.0 / (seconds * rate));
}

// ---------------------------------------------------------------------------
// Level: all but the loudest 0.1% of samples within +-1.

// Which magnitude, counted from the smallest (0), sets the level of `count`
// samples.
inline std::size_t level_rank(std::size_t count) {
  return count - 1 - count / 1000;
}

// |v| as its bit pattern. For every value that is a number these order as
// the magnitudes do; a NaN comes after every number, so the choice of the
// level is defined for any signal.
inline std::uint32_t magnitude_key(float v) {
  return std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu;
}

// Scales by the level found, and clips; a signal whose level is (next to)
// zero is left as it is.
struct Normaliser {
  float reference = 1.0f;
  bool scales = false;

  explicit Normaliser(std::uint32_t key) : reference(std::bit_cast<float>(key)) {
    scales = !(reference <= 1e-9f);
  }
  Normaliser() = default;
  float operator()(float v) const { return scales ? std::clamp(v / reference, -1.0f, 1.0f) : v; }
};

// ---------------------------------------------------------------------------
// Compression: slow automatic gain. A loud passage gets gain 1, a quiet one
// up to 18 dB, by the square root of its shortfall.

inline constexpr double kCompressPeakFloor = 1e-12;

struct CompressEnvelope {
  double attack, release;
  double e = 0.0;

  explicit CompressEnvelope(double rate)
      : attack(time_constant_coefficient(0.005, rate)),
        release(time_constant_coefficient(0.200, rate)) {}
  double step(float x) {
    const double power = static_cast<double>(x) * x;
    const double k = power > e ? attack : release;
    e = k * e + (1.0 - k) * power;
    return e;
  }
};

inline float compressed(float x, double env, double peak) {
  constexpr double kMaxGain = 8.0;
  const double gain = std::clamp(std::pow(peak / std::max(env, 1e-20), 0.25), 1.0, kMaxGain);
  return static_cast<float>(x * gain);
}

// ---------------------------------------------------------------------------
// The silence gate: open where the short-term level is within 40 dB of the
// loudest, 50 ms before the sound and 100 ms after it, its edges rounded by
// two passes of a centred 25 ms moving average.

struct GateEnvelope {
  double k;
  double e = 0.0;

  explicit GateEnvelope(double rate) : k(time_constant_coefficient(0.010, rate)) {}
  double step(float x) {
    e = k * e + (1.0 - k) * std::fabs(x);
    return e;
  }
};

// Below this peak the signal is silence: the gate stays closed throughout.
inline constexpr double kGatePeakFloor = 1e-6;
inline double gate_threshold(double peak) {
  return peak * 0.01;
}
inline std::size_t gate_lead(double rate) {
  return static_cast<std::size_t>(0.050 * rate);
}
inline std::size_t gate_hold(double rate) {
  return static_cast<std::size_t>(0.100 * rate);
}
inline std::size_t gate_half_width(double rate) {
  return static_cast<std::size_t>(0.0125 * rate);
}

// ---------------------------------------------------------------------------
// The modulator's input: the level, and a closed gate moving the mean level
// down to -1, the line held low, where the speaker is at rest and silent.

inline float driven(float y, double level, bool gated, float gate) {
  double v = level * y;
  if (gated) v = gate * v - (1.0 - gate);
  return static_cast<float>(v);
}

// Where the gate closes the lookahead search weighs the whole band, so
// that the line really settles instead of only looking quiet in the speech
// band.
inline float rest_weight(float gate) {
  return (1.0f - gate) * (1.0f - gate);
}

}  // namespace malvix::voi::steps
