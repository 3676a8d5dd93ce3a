#include "lib/encode/intelligibility.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "lib/encode/encode.hpp"
#include "lib/encode/fft.hpp"

namespace malvix::encode {
namespace {

constexpr std::size_t kFrame = kIntelligibilityFrame;
constexpr std::size_t kHop = kFrame / 2;
constexpr std::size_t kFftSize = 512;
constexpr std::size_t kBands = 15;
constexpr double kLowestBandHz = 150.0;
constexpr std::size_t kSegment = kIntelligibilitySegment;
constexpr double kDynamicRangeDb = 40.0;
// How far above the clean envelope the processed one may reach: -15 dB of
// signal to distortion.
constexpr double kClipBetaDb = -15.0;
constexpr double kTiny = 1e-12;

using Signal = std::vector<double>;
// Band envelopes: [band][frame].
using Envelopes = std::array<std::vector<double>, kBands>;

// A Hann window of kFrame points without its zero ends.
const std::array<double, kFrame>& window() {
  static const std::array<double, kFrame> w = [] {
    std::array<double, kFrame> v{};
    for (std::size_t k = 0; k < kFrame; ++k) {
      v[k] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k + 1) /
                                  static_cast<double>(kFrame + 1));
    }
    return v;
  }();
  return w;
}

// How many frames start at multiples of the hop strictly before the last
// whole frame's start, as the measure's framing counts them.
std::size_t frameCount(std::size_t length) {
  if (length <= kFrame) return 0;
  return (length - kFrame - 1) / kHop + 1;
}

Signal toDouble(std::span<const float> x, std::size_t count, double rate) {
  if (rate == kIntelligibilityRate) return Signal(x.begin(), x.begin() + static_cast<long>(count));
  const std::vector<float> y = resample(x.first(count), rate, kIntelligibilityRate);
  return Signal(y.begin(), y.end());
}

// Drops the frames of both signals where the clean one is more than 40 dB
// below its loudest frame, and joins the rest again by overlap-add.
void removeSilentFrames(Signal& clean, Signal& processed) {
  const auto& w = window();
  const std::size_t frames = frameCount(clean.size());
  std::vector<double> energyDb(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0.0;
    for (std::size_t k = 0; k < kFrame; ++k) {
      const double v = w[k] * clean[f * kHop + k];
      sum += v * v;
    }
    energyDb[f] = 20.0 * std::log10(std::sqrt(sum) + kTiny);
  }
  const double loudest = frames > 0 ? *std::max_element(energyDb.begin(), energyDb.end()) : 0.0;
  std::vector<std::size_t> kept;
  for (std::size_t f = 0; f < frames; ++f) {
    if (loudest - kDynamicRangeDb - energyDb[f] < 0.0) kept.push_back(f);
  }
  const std::size_t length = kept.empty() ? 0 : (kept.size() - 1) * kHop + kFrame;
  Signal c(length, 0.0), p(length, 0.0);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    for (std::size_t k = 0; k < kFrame; ++k) {
      c[i * kHop + k] += w[k] * clean[kept[i] * kHop + k];
      p[i * kHop + k] += w[k] * processed[kept[i] * kHop + k];
    }
  }
  clean = std::move(c);
  processed = std::move(p);
}

// The FFT bins [first, last) of each one-third-octave band: those between
// the bins nearest its lower and upper edges.
std::array<std::pair<std::size_t, std::size_t>, kBands> bandBins() {
  std::array<std::pair<std::size_t, std::size_t>, kBands> bins{};
  const double binHz = kIntelligibilityRate / static_cast<double>(kFftSize);
  const auto nearest = [&](double hz) { return static_cast<std::size_t>(std::lround(hz / binHz)); };
  for (std::size_t b = 0; b < kBands; ++b) {
    const double k = static_cast<double>(b);
    bins[b] = {nearest(kLowestBandHz * std::pow(2.0, (2.0 * k - 1.0) / 6.0)),
               nearest(kLowestBandHz * std::pow(2.0, (2.0 * k + 1.0) / 6.0))};
  }
  return bins;
}

// The envelope of each band: the root of its power in each Hann frame.
Envelopes bandEnvelopes(const Signal& x) {
  static const auto bins = bandBins();
  const auto& w = window();
  const std::size_t frames = frameCount(x.size());
  Envelopes env;
  for (auto& band : env) band.resize(frames);
  std::vector<std::complex<double>> spectrum(kFftSize);
  for (std::size_t f = 0; f < frames; ++f) {
    std::fill(spectrum.begin(), spectrum.end(), 0.0);
    for (std::size_t k = 0; k < kFrame; ++k) spectrum[k] = w[k] * x[f * kHop + k];
    fft(spectrum);
    for (std::size_t b = 0; b < kBands; ++b) {
      double power = 0.0;
      for (std::size_t k = bins[b].first; k < bins[b].second; ++k) power += std::norm(spectrum[k]);
      env[b][f] = std::sqrt(power);
    }
  }
  return env;
}

// Removes the mean of `v` and scales it to unit length (left at zero when
// it is flat).
void standardise(std::span<double> v) {
  double mean = 0.0;
  for (double e : v) mean += e;
  mean /= static_cast<double>(v.size());
  double norm = 0.0;
  for (double& e : v) {
    e -= mean;
    norm += e * e;
  }
  norm = std::sqrt(norm) + kTiny;
  for (double& e : v) e /= norm;
}

double dot(std::span<const double> a, std::span<const double> b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// The STOI correlation of band `b` over the segment starting at frame `m`.
double clippedCorrelation(const Envelopes& clean, const Envelopes& processed, std::size_t b,
                          std::size_t m) {
  std::array<double, kSegment> x{}, y{};
  std::copy_n(clean[b].begin() + static_cast<long>(m), kSegment, x.begin());
  std::copy_n(processed[b].begin() + static_cast<long>(m), kSegment, y.begin());
  const double scale = std::sqrt(dot(x, x) / (dot(y, y) + kTiny));
  const double ceiling = 1.0 + std::pow(10.0, -kClipBetaDb / 20.0);
  for (std::size_t i = 0; i < kSegment; ++i) y[i] = std::min(y[i] * scale, x[i] * ceiling);
  standardise(x);
  standardise(y);
  return dot(x, y);
}

// The ESTOI correlation over the segment starting at frame `m`: each band
// standardised over time, then each frame's spectrum standardised across the
// bands, correlated frame by frame.
double spectralCorrelation(const Envelopes& clean, const Envelopes& processed, std::size_t m) {
  const auto normalised = [m](const Envelopes& env) {
    std::array<std::array<double, kBands>, kSegment> byFrame{};
    std::array<double, kSegment> row{};
    for (std::size_t b = 0; b < kBands; ++b) {
      std::copy_n(env[b].begin() + static_cast<long>(m), kSegment, row.begin());
      standardise(row);
      for (std::size_t i = 0; i < kSegment; ++i) byFrame[i][b] = row[i];
    }
    for (auto& column : byFrame) standardise(column);
    return byFrame;
  };
  const auto x = normalised(clean);
  const auto y = normalised(processed);
  double sum = 0.0;
  for (std::size_t i = 0; i < kSegment; ++i) sum += dot(x[i], y[i]);
  return sum / static_cast<double>(kSegment);
}

}  // namespace

std::optional<Intelligibility> intelligibility(std::span<const float> clean,
                                               std::span<const float> processed, double rate) {
  const std::size_t count = std::min(clean.size(), processed.size());
  Signal x = toDouble(clean, count, rate);
  Signal y = toDouble(processed, count, rate);
  removeSilentFrames(x, y);
  const Envelopes cleanEnv = bandEnvelopes(x);
  const Envelopes processedEnv = bandEnvelopes(y);
  const std::size_t frames = cleanEnv[0].size();
  if (frames < kSegment) return std::nullopt;
  const std::size_t segments = frames - kSegment + 1;
  double stoi = 0.0, estoi = 0.0;
  for (std::size_t m = 0; m < segments; ++m) {
    for (std::size_t b = 0; b < kBands; ++b)
      stoi += clippedCorrelation(cleanEnv, processedEnv, b, m);
    estoi += spectralCorrelation(cleanEnv, processedEnv, m);
  }
  return Intelligibility{stoi / static_cast<double>(segments * kBands),
                         estoi / static_cast<double>(segments)};
}

}  // namespace malvix::encode
