// Tests for what wav2voi makes of its input: samples that are not finite
// numbers, and lengths beyond memory, in the library the tool reads through.
#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "voi_encode.hpp"

namespace {

namespace voi = malvix::voi;
using Bytes = std::vector<std::uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Syllables of a voiced sound: the harmonics of a gliding 110-130 Hz pitch
// weighted by two formants (700 and 1200 Hz), 200 ms on and 80 ms off, the
// second channel a little quieter than the first.
std::vector<float> speech_like(double rate, std::size_t frames, int channels) {
  std::vector<float> x(frames * static_cast<std::size_t>(channels));
  double phase = 0.0;
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    const double f0 = 120.0 + 10.0 * std::sin(2.0 * std::numbers::pi * 3.0 * t);
    phase += 2.0 * std::numbers::pi * f0 / rate;
    double v = 0.0;
    for (int k = 1; k * f0 < 3500.0; ++k) {
      const double f = k * f0;
      const double weight = 1.0 / (1.0 + std::pow((f - 700.0) / 150.0, 2)) +
                            0.6 / (1.0 + std::pow((f - 1200.0) / 200.0, 2));
      v += weight * std::sin(k * phase);
    }
    const double in_syllable = std::fmod(t, 0.280);
    const double envelope =
        in_syllable < 0.200 ? std::pow(std::sin(std::numbers::pi * in_syllable / 0.200), 2) : 0.0;
    for (int c = 0; c < channels; ++c) {
      x[n * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<float>(0.3 * envelope * v * (c == 0 ? 1.0 : 0.8));
    }
  }
  return x;
}

std::vector<float> tone(double rate, std::size_t frames, int channels) {
  const auto ch = static_cast<std::size_t>(channels);
  std::vector<float> x(frames * ch);
  for (std::size_t n = 0; n < frames; ++n) {
    const double v = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(n) / rate);
    std::fill_n(x.begin() + static_cast<std::ptrdiff_t>(n * ch), ch, static_cast<float>(v));
  }
  return x;
}

// Two outputs byte for byte, with a failure message short enough to read:
// the first byte where they part.
::testing::AssertionResult SameBytes(const Bytes& got, const Bytes& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure()
         << got.size() << " bytes against " << expected.size() << ", first different at byte "
         << (g - got.begin()) << ": " << (g == got.end() ? -1 : int{*g}) << " against "
         << (e == expected.end() ? -1 : int{*e});
}
bool all_alike(const Bytes& bytes) {
  return std::adjacent_find(bytes.begin(), bytes.end(), std::not_equal_to<>()) == bytes.end();
}

// ---------------------------------------------------------------------------
// Reading: samples that are not finite numbers.

TEST(VoiInput, SamplesThatAreNotFiniteNumbersAreSilenceBeforeTheChannelsMix) {
  struct Case {
    const char* name;
    std::vector<float> interleaved;
    int channels;
    std::vector<float> mono;
    std::size_t silenced;
  };
  const Case cases[] = {
      {"mono, clean", {0.5f, -0.25f, 1.0f}, 1, {0.5f, -0.25f, 1.0f}, 0},
      {"mono, NaN", {0.5f, kNaN, 1.0f}, 1, {0.5f, 0.0f, 1.0f}, 1},
      {"mono, both infinities", {kInf, 0.5f, -kInf}, 1, {0.0f, 0.5f, 0.0f}, 2},
      // The other channel of the frame survives, halved as the mix halves it.
      {"stereo, NaN on the left", {kNaN, 0.5f, 0.25f, 0.25f}, 2, {0.25f, 0.25f}, 1},
      {"stereo, infinity on the right", {0.5f, kInf, 0.25f, 0.25f}, 2, {0.25f, 0.25f}, 1},
      {"stereo, both channels", {kNaN, -kInf, 0.25f, 0.75f}, 2, {0.0f, 0.5f}, 2},
      {"three channels", {0.3f, kNaN, 0.9f}, 3, {static_cast<float>(1.2 / 3.0)}, 1},
      {"a part frame at the end", {0.5f, 0.5f, kNaN}, 2, {0.5f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> mono = {-1.0f};  // appended to, not replaced
    EXPECT_EQ(voi::append_mono(c.interleaved, c.channels, mono), c.silenced);
    std::vector<float> expected = {-1.0f};
    expected.insert(expected.end(), c.mono.begin(), c.mono.end());
    EXPECT_EQ(mono, expected);
  }
}

TEST(VoiInput, CleanBlocksMixExactlyAsTheWholeSignalDoes) {
  for (const int channels : {1, 2, 3, 6}) {
    SCOPED_TRACE(channels);
    const std::vector<float> x = speech_like(22050.0, 10007, channels);
    std::vector<float> mono;
    const std::size_t block = 4096 * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < x.size(); at += block) {
      const std::size_t n = std::min(block, x.size() - at);
      EXPECT_EQ(voi::append_mono(std::span(x).subspan(at, n), channels, mono), 0u);
    }
    EXPECT_EQ(mono, voi::mix_to_mono(x, channels));
  }
}

// One bad sample in the input, through the tool's chain (mixing, resampling,
// every method with its usual conditioning), gives exactly the bytes that
// silence in its place gives; before, the filters spread it through the
// whole signal and every byte came out alike.
TEST(VoiInput, OneSampleThatIsNotANumberCostsOnlyItsOwnPlace) {
  constexpr double kRate = 22050.0;
  constexpr std::size_t kFrames = 13230;  // 0.6 s
  const auto chain = [&](const std::vector<float>& interleaved, voi::Method method,
                         std::size_t* silenced = nullptr) {
    std::vector<float> mono;
    const std::size_t count = voi::append_mono(interleaved, 2, mono);
    if (silenced != nullptr) *silenced = count;
    voi::EncodeOptions options;
    options.method = method;
    return voi::encode(voi::resample(mono, kRate, voi::kSampleRate), options);
  };
  struct Signal {
    const char* name;
    std::vector<float> interleaved;
    std::size_t at;  // a loud sample on the left
  };
  const Signal signals[] = {
      {"speech-like", speech_like(kRate, kFrames, 2), 2 * 2216},  // the first syllable's peak
      {"tone", tone(kRate, kFrames, 2), 2 * 6620},
  };
  const voi::Method methods[] = {voi::Method::kSign, voi::Method::kDeltaSigma1,
                                 voi::Method::kDeltaSigma2, voi::Method::kLookahead};
  for (const voi::Method method : methods) {
    const Bytes quiet = chain(std::vector<float>(2 * kFrames, 0.0f), method);
    for (const Signal& signal : signals) {
      SCOPED_TRACE(::testing::Message() << voi::method_name(method) << ", " << signal.name);
      ASSERT_GT(std::fabs(signal.interleaved[signal.at]), 0.1f);
      std::vector<float> silenced = signal.interleaved;
      silenced[signal.at] = 0.0f;
      const Bytes expected = chain(silenced, method);
      ASSERT_NE(expected, quiet);
      ASSERT_FALSE(all_alike(expected));
      for (const float bad : {kNaN, kInf}) {
        SCOPED_TRACE(bad);
        std::vector<float> damaged = signal.interleaved;
        damaged[signal.at] = bad;
        std::size_t count = 0;
        const Bytes got = chain(damaged, method, &count);
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(SameBytes(got, expected));
        EXPECT_NE(got, quiet);
        EXPECT_FALSE(all_alike(got));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Resampling: lengths and pieces.

// What resample() gave when it handed the resampler the whole signal in one
// call: its pieces must not change a bit of that.
std::vector<float> resample_in_one_call(const std::vector<float>& in, double in_rate,
                                        double out_rate) {
  std::vector<float> out(voi::resampled_length(in.size(), in_rate, out_rate));
  if (out.empty()) return out;
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_t resampler = soxr_create(in_rate, out_rate, 1, &error, &io, &quality, nullptr);
  EXPECT_EQ(error, nullptr);
  std::size_t done = 0;
  std::size_t odone = 0;
  soxr_process(resampler, in.data(), in.size(), nullptr, out.data(), out.size(), &odone);
  done += odone;
  while (done < out.size()) {
    soxr_process(resampler, nullptr, 0, nullptr, out.data() + done, out.size() - done, &odone);
    if (odone == 0) break;
    done += odone;
  }
  soxr_delete(resampler);
  return out;
}

TEST(VoiResample, CuttingTheInputIntoPiecesChangesNoSample) {
  // Lengths around the pieces of input (16,384 samples) and of output
  // (65,536), and rates from far below the player's to far above it.
  struct Case {
    double rate;
    std::vector<std::size_t> frames;
  };
  const std::vector<std::size_t> usual = {1, 5000, 16384, 16385, 50001};
  const Case cases[] = {
      {1.0, {1, 3, 40}}, {100.0, {1, 500, 5000}}, {8000.0, usual},  {11025.0, usual},
      {22050.0, usual},  {44100.0, usual},        {48000.0, usual}, {96000.0, usual},
  };
  for (const Case& c : cases) {
    for (const std::size_t frames : c.frames) {
      SCOPED_TRACE(::testing::Message() << frames << " at " << c.rate);
      const std::vector<float> x = speech_like(c.rate, frames, 1);
      EXPECT_EQ(voi::resample(x, c.rate, voi::kSampleRate),
                resample_in_one_call(x, c.rate, voi::kSampleRate));
    }
  }
}

TEST(VoiResample, ALengthBeyondAnyVectorIsSaidSoBeforeAllocating) {
  // 2^60 frames at 1 Hz would be 2^60 * 16571.97 samples at the player's
  // rate, 2^74: beyond any integer.
  EXPECT_EQ(voi::resampled_length(std::size_t{1} << 60, 1.0, voi::kSampleRate), SIZE_MAX);
  EXPECT_EQ(voi::resampled_length(std::size_t{1} << 40, 1.0, 2.0), std::size_t{1} << 41);
  // Only the span's length is looked at before the refusal; its one real
  // sample is never read.
  const float one = 0.0f;
  const std::span<const float> pretend(&one, std::size_t{1} << 60);
  EXPECT_THROW((void)voi::resample(pretend, 1.0, voi::kSampleRate), std::length_error);
}

}  // namespace
