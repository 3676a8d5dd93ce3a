// The per-sample arithmetic of the encoder's conditioning, shared by the
// whole-signal encoder (encode.cpp) and the streaming one
// (encode_stream.cpp), so that both compute every sample with the same
// operations in the same order and agree to the bit.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace malvix::encode::steps {

inline double timeConstantCoefficient(double seconds, double rate) {
  return std::exp(-1.0 / (seconds * rate));
}

// ---------------------------------------------------------------------------
// Level: all but the loudest 0.1% of samples within +-1.

// Which magnitude, counted from the smallest (0), sets the level of `count`
// samples.
inline std::size_t levelRank(std::size_t count) {
  return count - 1 - count / 1000;
}

// |v| as its bit pattern. For every value that is a number these order as
// the magnitudes do; a NaN comes after every number, so the choice of the
// level is defined for any signal.
inline std::uint32_t magnitudeKey(float v) {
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
      : attack(timeConstantCoefficient(0.005, rate)),
        release(timeConstantCoefficient(0.200, rate)) {}
  double step(float x) {
    const double power = static_cast<double>(x) * x;
    const double k = power > e ? attack : release;
    e = k * e + (1.0 - k) * power;
    return e;
  }
};

// The gain for a level `shortfall` times below the peak: its fourth root,
// between 1 and 8, as pow() computes it.
inline double compressorGain(double shortfall) {
  return std::clamp(std::pow(shortfall, 0.25), 1.0, 8.0);
}

// x * compressorGain(peak / env) as a float. pow() is slow, and the gain
// matters only through the float the product rounds to. Two square roots
// give the fourth root within a relative 2^-48 of pow()'s (each errs by
// less than 2^-51, well inside that); where the float is the same at both
// ends of that interval, it is the float of pow()'s gain too. Only a
// product that close to a boundary between two floats, about one in ten
// million, is computed with pow() itself.
inline float compressed(float x, double env, double peak) {
  const double shortfall = peak / std::max(env, 1e-20);
  // From 4097 on the fourth root is 8.0004 or more, further above the
  // largest gain than pow() can err by: the gain is 8.
  if (shortfall >= 4097.0) return static_cast<float>(x * 8.0);
  if (shortfall > 1.0) {
    // The clamp and the rounding of the product to a double and then to a
    // float keep their order, so the float of any gain between the two
    // ends lies between theirs.
    const double root = std::sqrt(std::sqrt(shortfall));
    const double low = std::clamp(root * (1.0 - 0x1p-48), 1.0, 8.0);
    const double high = std::clamp(root * (1.0 + 0x1p-48), 1.0, 8.0);
    const auto atLow = static_cast<float>(x * low);
    if (atLow == static_cast<float>(x * high)) return atLow;
  }
  return static_cast<float>(x * compressorGain(shortfall));
}

// ---------------------------------------------------------------------------
// The silence gate: open where the short-term level is within 40 dB of the
// loudest, 50 ms before the sound and 100 ms after it, its edges rounded by
// two passes of a centred 25 ms moving average.

struct GateEnvelope {
  double k;
  double e = 0.0;

  explicit GateEnvelope(double rate) : k(timeConstantCoefficient(0.010, rate)) {}
  double step(float x) {
    e = k * e + (1.0 - k) * std::fabs(x);
    return e;
  }
};

// How a gate follows the sound: open where the short-term level is above
// `share` of the loudest, `lead` seconds before the sound and `hold` after
// it, its edges rounded by two passes of a centred moving average of
// 2 * `halfWidth` seconds.
struct GateShape {
  double share, lead, hold, halfWidth;
};
// The silence gate: 40 dB down, 50 ms early, 100 ms after.
inline constexpr GateShape kSilenceGate{0.01, 0.050, 0.100, 0.0125};
// Speaking, as the editor's waveform shows it: within 30 dB of the loudest,
// 10 ms early, closing as the sound falls below.
inline constexpr GateShape kSpeakingGate{0.0316227766, 0.010, 0.0, 0.0125};

// Below this peak the signal is silence: the gate stays closed throughout.
inline constexpr double kGatePeakFloor = 1e-6;
inline double gateThreshold(double peak, const GateShape& shape) {
  return peak * shape.share;
}
inline std::size_t gateLead(double rate, const GateShape& shape) {
  return static_cast<std::size_t>(shape.lead * rate);
}
inline std::size_t gateHold(double rate, const GateShape& shape) {
  return static_cast<std::size_t>(shape.hold * rate);
}
inline std::size_t gateHalfWidth(double rate, const GateShape& shape) {
  return static_cast<std::size_t>(shape.halfWidth * rate);
}

// ---------------------------------------------------------------------------
// The modulator's input: the level, and a closed gate moving the mean level
// down to -1, the line held low, where the speaker is at rest and silent.

inline float driven(float y, double level, bool gated, float gate) {
  double v = level * y;
  if (gated) v = gate * v - (1.0 - gate);
  return static_cast<float>(v);
}

// The same for the speech method, which also shapes the editor's waveform
// (a 1 lowers its level, a 0 raises it): `speaking` (kSpeakingGate) leans
// the line's mean slightly high while a word sounds, so that the level
// falls from the top, and where the sound is 30 dB down moves it to -1 as
// the closed gate does, so that the level climbs back to the top in the
// shorter pauses the silence gate holds open too.
inline constexpr double kSpeakingLean = 0.05;
inline float drivenShown(float y, double level, float gate, float speaking) {
  const double lean = kSpeakingLean * speaking - (1.0 - speaking);
  const double v = gate * (level * y + lean) - (1.0 - gate);
  return static_cast<float>(v);
}

// Where the gate closes the lookahead search weighs the whole band, so
// that the line really settles instead of only looking quiet in the speech
// band.
inline float restWeight(float gate) {
  return (1.0f - gate) * (1.0f - gate);
}

}  // namespace malvix::encode::steps
