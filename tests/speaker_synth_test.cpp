// Tests for the speaker synthesizer: the PCM a sound card gets from the PC
// speaker's line.
//
// The signals are voice data as the player sends it: bit k of a byte
// stream, most significant bit of each byte first, sets the line at PIT
// clock 72 * k. The byte 0x0F repeated is a square wave of 8 samples,
// 16,571.97 / 8 = 2,071.5 Hz, with only odd harmonics.
#include "lib/render/speaker_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "lib/encode/fft.hpp"
#include "lib/render/compute_step_table.hpp"
#include "lib/render/step_table.hpp"

namespace {

using malvix::render::SpeakerFilters;
using malvix::render::SpeakerSynth;

constexpr uint64_t kPit = SpeakerSynth::kPitClocksPerSecond;
constexpr uint64_t kClocksPerBit = 72;
constexpr double kBitRate =
    static_cast<double>(SpeakerSynth::kPitClocksPerSecond) / kClocksPerBit;  // 16,571.97 Hz
constexpr double kToneHz = kBitRate / 8.0;                                   // 0x0F repeated
constexpr double kFullScale = 32767.0;

// Sends the bits of `bytes` as edges, the first bit at `start`, rendering
// every few bytes as a player's host would.
void play(SpeakerSynth& synth, const std::vector<uint8_t>& bytes, uint64_t start,
          std::vector<int16_t>& out) {
  uint64_t clock = start;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int bit = 7; bit >= 0; --bit, clock += kClocksPerBit) {
      synth.edge(clock, ((bytes[i] >> bit) & 1) != 0);
    }
    if (i % 64 == 63) synth.render(clock, out);
  }
  synth.render(clock, out);
}

std::vector<uint8_t> tone(double seconds) {
  return std::vector<uint8_t>(static_cast<std::size_t>(seconds * kBitRate / 8.0), 0x0F);
}

// The number of stream samples whose time is before `clock`.
uint64_t samplesBefore(uint64_t clock, int rate) {
  return (clock * static_cast<uint64_t>(rate) + kPit - 1) / kPit;
}

// ---------------------------------------------------------------------------
// Spectral analysis: a Kaiser window (beta 20, side lobes far below anything
// measured here) and the encoder's FFT.

using malvix::encode::fft;

class Spectrum {
 public:
  static constexpr std::size_t kSize = std::size_t{1} << 17;

  // Analyses kSize samples of `x` from `from` on.
  Spectrum(const std::vector<int16_t>& x, std::size_t from, double rate) : rate_(rate) {
    EXPECT_GE(x.size(), from + kSize);
    std::vector<std::complex<double>> a(kSize);
    const double beta = 20.0, norm = std::cyl_bessel_i(0.0, beta);
    for (std::size_t n = 0; n < kSize && from + n < x.size(); ++n) {
      const double u = 2.0 * static_cast<double>(n) / static_cast<double>(kSize - 1) - 1.0;
      const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - u * u)) / norm;
      windowEnergy_ += w * w;
      a[n] = w * x[from + n];
    }
    fft(a);
    power_.resize(kSize / 2);
    for (std::size_t k = 0; k < kSize / 2; ++k) power_[k] = std::norm(a[k]);
  }

  double binHz() const { return rate_ / static_cast<double>(kSize); }

  // The frequency of the strongest bin within a few bins of `hz`, refined
  // by a parabola through the logarithms of it and its neighbours.
  double peakHz(double hz) const {
    const std::size_t k = strongestNear(hz);
    const double l = std::log(power_[k - 1]), c = std::log(power_[k]), r = std::log(power_[k + 1]);
    return (static_cast<double>(k) + 0.5 * (l - r) / (l - 2.0 * c + r)) * binHz();
  }

  // The amplitude of the sinusoid near `hz`, from the energy of its main lobe.
  double amplitude(double hz) const {
    const std::size_t k = strongestNear(hz);
    double energy = 0.0;
    for (std::size_t i = k - kLobe; i <= k + kLobe; ++i) energy += power_[i];
    return 2.0 * std::sqrt(energy / (static_cast<double>(kSize) * windowEnergy_));
  }

  // How far, in dB, the strongest bin away from DC and every harmonic of
  // `hz` stands below the strongest bin of `hz` itself.
  double spurFreeRange(double hz) const {
    double worst = 0.0;
    for (std::size_t k = 0; k < power_.size(); ++k) {
      const double harmonic = std::round(static_cast<double>(k) * binHz() / hz);
      if (std::fabs(static_cast<double>(k) - harmonic * hz / binHz()) <= 2.0 * kLobe) continue;
      worst = std::max(worst, power_[k]);
    }
    return 10.0 * std::log10(power_[strongestNear(hz)] / worst);
  }

 private:
  static constexpr std::size_t kLobe = 8;  // the window's main lobe is 6.4 bins either side

  std::size_t strongestNear(double hz) const {
    const auto centre = static_cast<std::size_t>(std::lround(hz / binHz()));
    std::size_t best = centre;
    for (std::size_t k = centre - 3; k <= centre + 3; ++k) {
      if (power_[k] > power_[best]) best = k;
    }
    return best;
  }

  double rate_;
  double windowEnergy_ = 0.0;
  std::vector<double> power_;
};

// The magnitudes of the filters as designed: a first-order high-pass (30 Hz
// by default) and a second-order Butterworth low-pass (7 kHz), both by the
// bilinear transform with the cut-off prewarped.
double highPassGain(double hz, double cutoff, double rate) {
  const double w =
      std::tan(std::numbers::pi * hz / rate) / std::tan(std::numbers::pi * cutoff / rate);
  return w / std::sqrt(1.0 + w * w);
}
double lowPassGain(double hz, double cutoff, double rate) {
  const double w =
      std::tan(std::numbers::pi * hz / rate) / std::tan(std::numbers::pi * cutoff / rate);
  return 1.0 / std::sqrt(1.0 + w * w * w * w);
}

double decibels(double ratio) {
  return 20.0 * std::log10(ratio);
}

// ---------------------------------------------------------------------------
// The tone.

// `bytes` repeated for `seconds`.
std::vector<uint8_t> repeat(const std::vector<uint8_t>& bytes, double seconds) {
  std::vector<uint8_t> out;
  while (static_cast<double>(out.size()) * 8.0 < seconds * kBitRate) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

TEST(SpeakerSynth, SquareWavesHaveTheirPitchLevelAndNoAliases) {
  // Square waves of 8 and 6 samples. The second's 9th harmonic, 24.9 kHz,
  // lies just above 48 kHz's Nyquist frequency, where only a stop band that
  // starts below it keeps the alias out; the speaker's low-pass would hide
  // much of it, so that case is heard without the filters.
  struct Case {
    std::vector<uint8_t> bytes;
    int bitsPerPeriod;
    int rate;
    bool filters;
  };
  const Case cases[] = {
      {{0x0F}, 8, 48000, true},
      {{0x0F}, 8, 48000, false},
      {{0x0F}, 8, 44100, true},
      {{0x0F}, 8, 22050, true},
      {{0xE3, 0x8E, 0x38}, 6, 48000, false},
      {{0xE3, 0x8E, 0x38}, 6, 44100, true},
  };
  for (const Case& c : cases) {
    const double pitch = kBitRate / c.bitsPerPeriod;
    SCOPED_TRACE(::testing::Message() << pitch << " Hz tone at " << c.rate << " Hz, filters "
                                      << (c.filters ? "on" : "off"));
    const SpeakerFilters filters = c.filters ? SpeakerFilters{} : SpeakerFilters{0.0, 0.0};
    SpeakerSynth synth(c.rate, 0.5, filters);
    std::vector<int16_t> out;
    play(synth, repeat(c.bytes, Spectrum::kSize / static_cast<double>(c.rate) + 1.0), 0, out);
    // Half a second in, the DC blocker has long settled.
    const Spectrum spectrum(out, static_cast<std::size_t>(c.rate / 2), c.rate);

    // The pitch, to a small fraction of a bin.
    EXPECT_NEAR(spectrum.peakHz(pitch), pitch, 0.05 * spectrum.binHz());

    // The odd harmonics in the pass band: a full swing of 0.5 of full scale
    // is a fundamental of 0.5 * 2 / pi, the h-th harmonic 1 / h of that,
    // shaped by the filters.
    for (int h = 1; h * pitch < SpeakerSynth::kPassBand * c.rate; h += 2) {
      const double hz = h * pitch;
      double expected = 0.5 * kFullScale * 2.0 / (std::numbers::pi * h);
      if (c.filters) {
        expected *= highPassGain(hz, 30.0, c.rate) * lowPassGain(hz, 7000.0, c.rate);
      }
      EXPECT_NEAR(decibels(spectrum.amplitude(hz) / expected), 0.0, 0.05) << "harmonic " << h;
    }

    // Aliases: everything that is not a harmonic. 70 dB down is what the
    // ear needs; the design gives well over 100.
    const double range = spectrum.spurFreeRange(pitch);
    EXPECT_GE(range, 100.0);
    std::printf("[ figures  ] %.1f Hz tone at %d Hz, filters %s: strongest alias %.1f dB down\n",
                pitch, c.rate, c.filters ? "on" : "off", range);
  }
}

TEST(SpeakerSynth, NaivePointSamplingAliasesBadly) {
  // The contrast: the line read at each 48 kHz sample's time.
  const int rate = 48000;
  std::vector<int16_t> out(static_cast<std::size_t>(rate) * 4);
  for (std::size_t n = 0; n < out.size(); ++n) {
    const uint64_t bit = (n * kPit / static_cast<uint64_t>(rate)) / kClocksPerBit;
    out[n] = (bit % 8) >= 4 ? int16_t{8192} : int16_t{-8192};
  }
  const Spectrum spectrum(out, 0, rate);
  EXPECT_NEAR(spectrum.peakHz(kToneHz), kToneHz, 0.05 * spectrum.binHz());
  const double range = spectrum.spurFreeRange(kToneHz);
  EXPECT_LT(range, 40.0);
  std::printf("[ figures  ] %.1f Hz tone point-sampled at %d Hz: strongest alias %.1f dB down\n",
              kToneHz, rate, range);
}

// ---------------------------------------------------------------------------
// Silence and level.

TEST(SpeakerSynth, StillLineIsSilentOnceTheDcBlockerSettles) {
  const int rate = 48000;
  {
    // No edges at all: zeros from the first sample.
    SpeakerSynth synth(rate);
    std::vector<int16_t> out;
    EXPECT_EQ(synth.render(kPit, out), static_cast<std::size_t>(rate));
    EXPECT_EQ(std::count(out.begin(), out.end(), int16_t{0}), rate);
  }
  // The line left high or low, from rest or after a tone: a swing from
  // rest shows its full height, positive for high, then everything decays
  // to exact zeros within a quarter of a second.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    double firstPeak;  // the extreme before the first 100 samples are out, in full scale
  };
  const auto toneThen = [](uint8_t last) {
    std::vector<uint8_t> bytes = tone(0.5);
    bytes.push_back(last);
    return bytes;
  };
  const Case cases[] = {
      {"high from rest", {0xFF}, 0.5},
      {"tone, then high", toneThen(0xFF), 0.0},
      {"tone, then low", toneThen(0x00), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpeakerSynth synth(rate);
    std::vector<int16_t> out;
    play(synth, c.bytes, 0, out);
    const uint64_t end = c.bytes.size() * 8 * kClocksPerBit;
    synth.render(end + kPit, out);
    if (c.firstPeak > 0.0) {
      const auto peak = *std::max_element(out.begin(), out.begin() + 100);
      EXPECT_NEAR(peak / kFullScale, c.firstPeak, 0.03);
      // The swing then decays as exp(-2 pi f t), f the DC blocker's corner:
      // 30 Hz.
      const double early = out[rate / 200], late = out[rate * 3 / 200];
      EXPECT_NEAR(std::log(early / late) / (2.0 * std::numbers::pi * 0.01), 30.0, 0.5);
    }
    const std::size_t settled = samplesBefore(end + kPit / 4, rate);
    EXPECT_EQ(std::count(out.begin() + static_cast<std::ptrdiff_t>(settled), out.end(), 0),
              static_cast<std::ptrdiff_t>(out.size() - settled));
  }
}

TEST(SpeakerSynth, FullSwingsDoNotClip) {
  // From rest, a steady tone and a slow square near the DC blocker's
  // corner: the worst cases for overshoot.
  std::vector<uint8_t> slow;
  for (int period = 0; period < 8; ++period) {
    slow.insert(slow.end(), 35, 0xFF);
    slow.insert(slow.end(), 35, 0x00);
  }
  const std::vector<uint8_t> patterns[] = {{0x00, 0xFF}, tone(0.5), slow};
  for (const std::vector<uint8_t>& bytes : patterns) {
    for (const double gain : {0.5, 0.85}) {
      SCOPED_TRACE(::testing::Message() << bytes.size() << " bytes at gain " << gain);
      SpeakerSynth synth(48000, gain);
      std::vector<int16_t> out;
      play(synth, bytes, 0, out);
      synth.flush(out);
      const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
      const double peak = std::max(-static_cast<double>(*lo), static_cast<double>(*hi));
      EXPECT_LT(peak, 1.06 * gain * kFullScale);
      EXPECT_GT(peak, 0.45 * gain * kFullScale);
    }
  }
}

// ---------------------------------------------------------------------------
// Timing.

TEST(SpeakerSynth, TenMinutesLaterTheSampleCountAndTheToneAreExact) {
  for (const int rate : {48000, 44100, 22050}) {
    SCOPED_TRACE(rate);
    // Ten minutes of silence in irregular steps; the count is exact after
    // each.
    SpeakerSynth late(rate);
    std::vector<int16_t> out;
    uint64_t clock = 0, total = 0, step = 1;
    while (clock < 600 * kPit) {
      step = (step * 7919 + 104729) % 40000 + 1;
      clock = std::min(clock + step, 600 * kPit);
      out.clear();
      total += late.render(clock, out);
      ASSERT_EQ(total, samplesBefore(clock, rate)) << "at clock " << clock;
    }
    EXPECT_EQ(total, 600u * static_cast<uint64_t>(rate));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<std::ptrdiff_t>(out.size()));

    // A tone started then is the one started at clock 0, sample for sample,
    // 600 * rate samples on.
    std::vector<int16_t> lateOut, earlyOut;
    play(late, tone(0.5), 600 * kPit, lateOut);
    SpeakerSynth early(rate);
    play(early, tone(0.5), 0, earlyOut);
    EXPECT_EQ(lateOut, earlyOut);
  }
}

TEST(SpeakerSynth, StepsLandAtTheirExactFractionalTimesLateInTheStream) {
  // Without the filters the output is the band-limited line itself, so the
  // centre of a step is where its differences balance: half a sample after
  // the edge's own position, edge time * rate + the lag.
  for (const int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    SpeakerSynth synth(rate, 0.5, {0.0, 0.0});
    std::vector<int16_t> out;
    const uint64_t base = 600 * kPit;
    // Clocks spread over a sample's length, a tenth of a second apart.
    std::vector<uint64_t> edges;
    for (uint64_t i = 0; i < 8; ++i) edges.push_back(base + i * (kPit / 10) + i * 3);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      synth.render(edges[i], out);
      synth.edge(edges[i], i % 2 == 0);
    }
    synth.render(base + kPit, out);
    ASSERT_EQ(out.size(), samplesBefore(base + kPit, rate));
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const double position =
          static_cast<double>(edges[i] * static_cast<uint64_t>(rate)) / static_cast<double>(kPit) +
          synth.latencySamples();
      const auto centre = static_cast<std::size_t>(position);
      double moment = 0.0, sum = 0.0;
      for (std::size_t n = centre - 40; n <= centre + 40; ++n) {
        const double d = static_cast<double>(out[n]) - out[n - 1];
        moment += static_cast<double>(n) * d;
        sum += d;
      }
      EXPECT_NEAR(std::fabs(sum), 0.5 * kFullScale, 1.0) << "edge " << i;
      EXPECT_NEAR(moment / sum, position + 0.5, 0.02) << "edge " << i;
    }
  }
}

TEST(SpeakerSynth, OutputDoesNotDependOnHowOftenItIsRendered) {
  const std::vector<uint8_t> bytes = {0x0F, 0x3C, 0xAA, 0x00, 0xFF, 0x81, 0x0F, 0x70};
  std::vector<int16_t> whole;
  {
    SpeakerSynth synth(44100);
    play(synth, bytes, 0, whole);
    EXPECT_EQ(synth.flush(whole), static_cast<std::size_t>(synth.latencySamples()));
  }
  const uint64_t end = bytes.size() * 8 * kClocksPerBit;
  ASSERT_EQ(whole.size(), samplesBefore(end, 44100) + 32);
  // Rendering after every clock tick, or only once at the end, gives the
  // same samples; each call says how many it appended.
  for (const uint64_t every : {uint64_t{1}, uint64_t{500}, end}) {
    SCOPED_TRACE(every);
    SpeakerSynth synth(44100);
    std::vector<int16_t> out;
    std::size_t counted = 0;
    for (uint64_t clock = 0; clock <= end; ++clock) {
      if (clock % every == 0) counted += synth.render(clock, out);
      const uint64_t k = clock / kClocksPerBit;
      if (clock % kClocksPerBit == 0 && k < bytes.size() * 8) {
        synth.edge(clock, ((bytes[k / 8] >> (7 - k % 8)) & 1) != 0);
      }
    }
    counted += synth.render(end, out);
    counted += synth.flush(out);
    EXPECT_EQ(counted, out.size());
    EXPECT_EQ(out, whole);
  }
}

TEST(SpeakerSynth, TheBuiltInStepTableIsTheComputedOneBitForBit) {
  const std::vector<float> computed = malvix::render::computeStepTable();
  ASSERT_EQ(computed.size(), malvix::render::kStepTableSize);
  for (std::size_t i = 0; i < computed.size(); ++i) {
    ASSERT_EQ(std::bit_cast<uint32_t>(malvix::render::kStepTable[i]),
              std::bit_cast<uint32_t>(computed[i]))
        << "value " << i;
  }
  // The step rises from 0 to 1 across each row.
  EXPECT_LT(std::fabs(malvix::render::kStepTable[0]), 1e-4f);
  EXPECT_NEAR(malvix::render::kStepTable[malvix::render::kStepTaps - 1], 1.0f, 1e-4f);
}

TEST(SpeakerSynth, RejectsRatesAndGainsItCannotServe) {
  EXPECT_THROW(SpeakerSynth(0), std::invalid_argument);
  EXPECT_THROW(SpeakerSynth(4000), std::invalid_argument);
  EXPECT_THROW(SpeakerSynth(1000000), std::invalid_argument);
  EXPECT_THROW(SpeakerSynth(48000, 0.0), std::invalid_argument);
  EXPECT_THROW(SpeakerSynth(48000, 1.5), std::invalid_argument);
  EXPECT_THROW(SpeakerSynth(48000, 0.5, {30000.0, 7000.0}), std::invalid_argument);
  EXPECT_EQ(SpeakerSynth(22050).outputRate(), 22050);
}

// A synthesiser settled where the line has long rested sounds the next edge
// exactly as one that has rendered that rest: so a stream may start afresh
// at the first edge after a long silence.
TEST(SpeakerSynth, ASettledLineSoundsItsNextEdgeAsALongRestDoes) {
  struct Case {
    const char* name;
    malvix::render::SpeakerFilters filters;
    int tolerance;  // the low-pass alone settles towards its steady state
  };
  const Case cases[] = {
      {"speaker filters", {}, 0},
      {"low-pass alone", {0.0, 7000.0}, 1},
      {"bare line", {0.0, 0.0}, 0},
  };
  constexpr uint64_t kSecond = malvix::render::SpeakerSynth::kPitClocksPerSecond;
  for (const Case& c : cases) {
    for (const bool high : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (high ? ", resting high" : ", resting low"));
      // A second at rest (one second is a whole number of samples), then
      // the edge and a tenth of a second after it.
      malvix::render::SpeakerSynth rested(48000, 0.5, c.filters);
      rested.edge(0, high);
      std::vector<int16_t> restedOut;
      rested.render(kSecond, restedOut);
      ASSERT_EQ(restedOut.size(), 48000u);
      rested.edge(kSecond, !high);
      rested.render(kSecond + kSecond / 10, restedOut);

      malvix::render::SpeakerSynth settled(48000, 0.5, c.filters);
      settled.settleAt(high);
      EXPECT_EQ(settled.high(), high);
      settled.edge(0, !high);
      std::vector<int16_t> settledOut;
      settled.render(kSecond / 10, settledOut);

      ASSERT_EQ(settledOut.size() + 48000u, restedOut.size());
      int worst = 0;
      for (std::size_t n = 0; n < settledOut.size(); ++n) {
        worst = std::max(worst, std::abs(settledOut[n] - restedOut[48000 + n]));
      }
      EXPECT_LE(worst, c.tolerance);
      // And the step is there: not a silent stream.
      EXPECT_GT(*std::max_element(settledOut.begin(), settledOut.end()) -
                    *std::min_element(settledOut.begin(), settledOut.end()),
                8000);
    }
  }
}

}  // namespace
