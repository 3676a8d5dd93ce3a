// The intelligibility measure (STOI and ESTOI) against its known properties
// and against values computed apart from it (bench/stoi_reference.py), and
// the encoder's methods as it scores them.
#include "lib/encode/intelligibility.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "lib/encode/encode.hpp"
#include "lib/encode/option_sets.hpp"
#include "lib/encode/picture.hpp"
#include "lib/encode/played_intelligibility.hpp"

namespace {

namespace encode = malvix::encode;
using Signal = std::vector<double>;

// Syllables of 250 ms with 100 ms pauses: harmonics of a steady pitch
// shaped by one formant each, under a sine-squared envelope. `pitch` and
// `formant` offset the syllables' pitches and formants, so that the same
// recipe makes different utterances. bench/stoi_reference.py makes the
// same signal (pitch 0, formant 0, 10 kHz) in numpy.
Signal speechLike(double rate, double seconds = 3.0, int pitch = 0, int formant = 0) {
  const auto count = static_cast<std::size_t>(seconds * rate);
  Signal x(count, 0.0);
  constexpr double kSyllable = 0.25, kPause = 0.10;
  int k = 0;
  for (double start = 0.0; start + kSyllable <= seconds; start += kSyllable + kPause, ++k) {
    const double f0 = 110.0 + 15.0 * ((k + pitch) % 6);
    const double peak = 500.0 + 350.0 * ((k + formant) % 5);
    for (std::size_t n = 0; n < count; ++n) {
      const double t = static_cast<double>(n) / rate;
      if (t < start || t >= start + kSyllable) continue;
      const double tt = t - start;
      double s = 0.0;
      for (int h = 1; h <= 30 && h * f0 < 4800.0; ++h) {
        const double f = h * f0;
        const double weight = std::exp(-std::pow((f - peak) / 400.0, 2)) + 0.3 / h;
        s += weight * std::sin(2.0 * std::numbers::pi * f * tt);
      }
      x[n] = s * std::pow(std::sin(std::numbers::pi * tt / kSyllable), 2);
    }
  }
  double top = 0.0;
  for (double v : x) top = std::max(top, std::abs(v));
  for (double& v : x) v = v / top * 0.5;
  return x;
}

// Uniform noise in [-0.5, 0.5) from x' = 1664525 x + 1013904223 mod 2^32.
Signal lcgNoise(std::size_t count) {
  Signal out(count);
  std::uint32_t s = 12345;
  for (double& v : out) {
    s = 1664525u * s + 1013904223u;
    v = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
  }
  return out;
}

Signal withNoise(const Signal& x, double snrDb) {
  const Signal n = lcgNoise(x.size());
  double ex = 0.0, en = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) ex += x[i] * x[i], en += n[i] * n[i];
  const double gain = std::sqrt(ex / en / std::pow(10.0, snrDb / 10.0));
  Signal y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] + gain * n[i];
  return y;
}

std::vector<float> toFloat(const Signal& x) {
  return {x.begin(), x.end()};
}

encode::Intelligibility score(const Signal& clean, const Signal& processed, double rate) {
  const std::optional<encode::Intelligibility> s =
      encode::intelligibility(toFloat(clean), toFloat(processed), rate);
  EXPECT_TRUE(s.has_value());
  return s.value_or(encode::Intelligibility{});
}

constexpr double kRate = encode::kIntelligibilityRate;

struct Reference {
  std::string name;
  double stoi, estoi;
};

// Computed once by bench/stoi_reference.py.
const Reference kReferences[] = {
    {"identical", 1.0000, 1.0000},   {"noise -10 dB", 0.5460, 0.1725},
    {"noise 0 dB", 0.7262, 0.3242},  {"noise 10 dB", 0.8655, 0.4892},
    {"noise 20 dB", 0.9431, 0.6812}, {"sign", 0.4635, 0.3505},
    {"late 50 ms", 0.5116, 0.5966},  {"half as loud", 1.0000, 1.0000},
};

Signal delayed(const Signal& x, std::size_t shift) {
  Signal y(x.size(), 0.0);
  for (std::size_t i = shift; i < x.size(); ++i) y[i] = x[i - shift];
  return y;
}

Signal processedFor(const std::string& name, const Signal& x) {
  if (name == "identical") return x;
  if (name.starts_with("noise ")) return withNoise(x, std::stod(name.substr(6)));
  if (name == "late 50 ms") return delayed(x, 500);
  Signal y(x.size(), 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (name == "sign") y[i] = x[i] > 0.0 ? 1.0 : x[i] < 0.0 ? -1.0 : 0.0;
    if (name == "half as loud") y[i] = 0.5 * x[i];
  }
  return y;
}

TEST(Intelligibility, AgreesWithTheIndependentReference) {
  const Signal x = speechLike(kRate);
  for (const Reference& r : kReferences) {
    SCOPED_TRACE(r.name);
    const encode::Intelligibility s = score(x, processedFor(r.name, x), kRate);
    EXPECT_NEAR(s.stoi, r.stoi, 0.001);
    EXPECT_NEAR(s.estoi, r.estoi, 0.001);
  }
}

TEST(Intelligibility, RisesWithTheSignalToNoiseRatio) {
  const Signal x = speechLike(kRate);
  encode::Intelligibility last{-1.0, -1.0};
  for (const double snr : {-10.0, -5.0, 0.0, 5.0, 10.0, 15.0, 20.0}) {
    SCOPED_TRACE(snr);
    const encode::Intelligibility s = score(x, withNoise(x, snr), kRate);
    EXPECT_GT(s.stoi, last.stoi + 0.02);
    EXPECT_GT(s.estoi, last.estoi + 0.02);
    EXPECT_LT(s.stoi, 1.0);
    last = s;
  }
}

TEST(Intelligibility, IsOneForTheSameSpeechAtAnyRate) {
  // Resampled to 10 kHz on the way in: the player's rate and a card's.
  for (const double rate : {encode::kSampleRate, 44100.0, 8000.0}) {
    SCOPED_TRACE(rate);
    const Signal x = speechLike(rate, 1.5);
    const encode::Intelligibility s = score(x, x, rate);
    EXPECT_NEAR(s.stoi, 1.0, 1e-6);
    EXPECT_NEAR(s.estoi, 1.0, 1e-6);
  }
}

TEST(Intelligibility, FallsAsTheSpeechComesLater) {
  const Signal x = speechLike(kRate);
  double last = 1.0 + 1e-9;
  for (const std::size_t ms : {0, 5, 20, 50}) {
    SCOPED_TRACE(ms);
    const encode::Intelligibility s = score(x, delayed(x, ms * 10), kRate);
    EXPECT_LT(s.stoi, last);
    last = s.stoi;
  }
  EXPECT_LT(last, 0.6);
}

TEST(Intelligibility, NeedsThirtyFramesOfSound) {
  // One syllable of 0.25 s, fewer than 30 frames of 256 samples at a hop
  // of 128 (the pause after it and the rest silent).
  const Signal x = speechLike(kRate, 0.4);
  Signal shortSound(4000, 0.0);
  std::copy_n(x.begin(), x.size(), shortSound.begin());
  EXPECT_FALSE(encode::intelligibility(toFloat(shortSound), toFloat(shortSound), kRate));
  EXPECT_FALSE(encode::intelligibility({}, {}, kRate));
  const Signal enough = speechLike(kRate, 1.0);
  EXPECT_TRUE(encode::intelligibility(toFloat(enough), toFloat(enough), kRate));
  // Silence throughout: every frame is within 40 dB of the loudest.
  const Signal silence(20000, 0.0);
  const auto s = encode::intelligibility(toFloat(silence), toFloat(silence), kRate);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->stoi, 0.0, 1e-9);
}

// ---------------------------------------------------------------------------
// The encoder's methods: their bits, and the default's intelligibility as
// voi2wav plays it.

encode::Intelligibility scoreEncoding(const Signal& clean, const std::vector<std::uint8_t>& bytes) {
  const std::optional<encode::Intelligibility> s =
      encode::playedIntelligibility(toFloat(clean), encode::kSampleRate, bytes);
  EXPECT_TRUE(s.has_value());
  return s.value_or(encode::Intelligibility{});
}

// A digest of each method's bits for a short utterance: any change of a
// method's output shows here and has to be made on purpose.
std::uint64_t digest(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

struct MethodCase {
  const char* name;
  encode::EncodeOptions options;
  std::uint64_t digest;
};

// The conditioning of the methods: 20 Hz high-pass, the 300-4000 Hz band,
// the compressor and the gate, or none of them (plain).
encode::EncodeOptions conditioned(encode::Method method, double level = 0.0) {
  encode::EncodeOptions o;
  o.method = method;
  o.bandLowHz = 300.0;
  o.bandHighHz = 4000.0;
  o.compress = true;
  o.gate = true;
  o.level = level;
  return o;
}

encode::EncodeOptions plain(encode::Method method, double level = 0.0) {
  encode::EncodeOptions o = conditioned(method, level);
  o.bandLowHz = 0.0;
  o.bandHighHz = 0.0;
  o.compress = false;
  o.gate = false;
  return o;
}

// The speech method without the shaping of the editor's waveform: the
// default as it was before.
encode::EncodeOptions notShown() {
  encode::EncodeOptions o;
  o.shown = false;
  return o;
}

TEST(EncoderMethods, EachGivesTheBitsItGaveBefore) {
  using M = encode::Method;
  const MethodCase cases[] = {
      {"sign", conditioned(M::kSign), 0x0f30e575efd303c9},
      {"ds1", conditioned(M::kDeltaSigma1), 0x7a3080b659b6d192},
      {"ds2", conditioned(M::kDeltaSigma2), 0x1fa2a4b7f9742ccb},
      {"lookahead", conditioned(M::kLookahead), 0x46f7e8166e952206},
      {"sign, plain", plain(M::kSign), 0xe6af1ea3cc3fd944},
      {"ds1, plain", plain(M::kDeltaSigma1), 0x439fcefab897fb5c},
      {"ds2 1.0, plain", plain(M::kDeltaSigma2, 1.0), 0xddc07c9302ce16ba},
      {"lookahead, plain", plain(M::kLookahead), 0x1b5da009ffbbb1ec},
      {"the default: speech", encode::EncodeOptions{}, 0xeea82d4c70e12504},
      {"speech, not shown", notShown(), 0x96671fb99b2fa77a},
  };
  const std::vector<float> x = toFloat(speechLike(encode::kSampleRate, 0.6, 1, 2));
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = encode::encode(x, c.options);
    EXPECT_EQ(bytes.size(), (x.size() + 7) / 8);
    EXPECT_EQ(digest(bytes), c.digest) << std::hex << digest(bytes);
  }
}

// Heard and seen: the default ahead of plain clipping on STOI and ESTOI,
// and its waveform in the editor showing the syllables apart from the
// pauses at least as plainly, at the widest view and the opening one.
TEST(Intelligibility, TheDefaultIsAheadOfPlainClippingOnEachUtterance) {
  for (int utterance = 0; utterance < 3; ++utterance) {
    SCOPED_TRACE(utterance);
    Signal x = speechLike(encode::kSampleRate, 2.0, utterance * 2, utterance);
    const std::vector<float> source = toFloat(x);
    const std::vector<std::uint8_t> clipBits = encode::encode(source, encode::plainClipping());
    const std::vector<std::uint8_t> defaultBits = encode::encode(source);
    const encode::Intelligibility clip = scoreEncoding(x, clipBits);
    const encode::Intelligibility def = scoreEncoding(x, defaultBits);
    EXPECT_GT(def.stoi, clip.stoi);
    EXPECT_GT(def.estoi, clip.estoi);
    for (const std::int32_t view : {encode::kWidestView, encode::kOpeningView}) {
      const std::optional<double> clipSeen = encode::pictureScore(clipBits, source, view);
      const std::optional<double> defaultSeen = encode::pictureScore(defaultBits, source, view);
      ASSERT_TRUE(clipSeen && defaultSeen);
      EXPECT_GE(*defaultSeen, *clipSeen) << view;
    }
  }
}

}  // namespace
