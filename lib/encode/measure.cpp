#include "lib/encode/measure.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

#include "lib/encode/fft.hpp"
#include "lib/encode/filter.hpp"

namespace malvix::encode {
namespace {

std::vector<double> band(std::span<const float> x, double lowHz, double highHz, double rate) {
  std::vector<double> y(x.begin(), x.end());
  Biquad::highpass(lowHz, 0.5412, rate).run(y);
  Biquad::highpass(lowHz, 1.3066, rate).run(y);
  Biquad::lowpass(highHz, 0.5412, rate).run(y);
  Biquad::lowpass(highHz, 1.3066, rate).run(y);
  return y;
}

double dot(std::span<const double> a, std::span<const double> b) {
  double s = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

double db(double ratio) {
  return 10.0 * std::log10(std::max(ratio, 1e-30));
}

struct Frames {
  std::size_t length;
  std::vector<bool> active;  // frames of the reference within 40 dB of its loudest
  std::vector<bool> silent;  // frames more than 50 dB down
};

Frames framesOf(std::span<const double> reference, double rate) {
  Frames f{static_cast<std::size_t>(0.020 * rate), {}, {}};
  const std::size_t count = reference.size() / f.length;
  std::vector<double> energy(count);
  for (std::size_t i = 0; i < count; ++i) {
    energy[i] =
        dot(reference.subspan(i * f.length, f.length), reference.subspan(i * f.length, f.length));
  }
  const double loudest = energy.empty() ? 0.0 : *std::max_element(energy.begin(), energy.end());
  for (double e : energy) {
    f.active.push_back(e > loudest * 1e-4);
    f.silent.push_back(e < loudest * 1e-5);
  }
  return f;
}

// The mean over active frames of each frame's SNR with its own best gain,
// each limited to [-10, 35] dB as is usual for segmental SNR.
double segmentalSnr(std::span<const double> r, std::span<const double> d, const Frames& f) {
  double sum = 0.0;
  int used = 0;
  for (std::size_t i = 0; i < f.active.size(); ++i) {
    if (!f.active[i]) continue;
    const auto rf = r.subspan(i * f.length, f.length);
    const auto df = d.subspan(i * f.length, f.length);
    const double rr = dot(rf, rf), rd = dot(rf, df), dd = dot(df, df);
    const double gain = dd > 0.0 ? rd / dd : 0.0;
    const double noise = rr - 2.0 * gain * rd + gain * gain * dd;
    sum += std::clamp(db(rr / std::max(noise, 1e-30)), -10.0, 35.0);
    ++used;
  }
  return used > 0 ? sum / used : 0.0;
}

// The lag in [-kMaxLag, kMaxLag] at which `d` correlates best with `r`,
// over their first `n` samples.
constexpr int kMaxLag = 8;
int bestLag(std::span<const double> r, std::span<const double> d, std::size_t n) {
  int bestLag = 0;
  double best = -1e300;
  for (int lag = -kMaxLag; lag <= kMaxLag; ++lag) {
    double c = 0.0;
    for (std::size_t i = kMaxLag; i + kMaxLag < n; ++i) {
      c += r[i] * d[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + lag)];
    }
    if (c > best) best = c, bestLag = lag;
  }
  return bestLag;
}

// The SNR of `d` against `r` with the best gain.
double snr(std::span<const double> r, std::span<const double> d) {
  const double rr = dot(r, r), rd = dot(r, d), dd = dot(d, d);
  const double gain = dd > 0.0 ? rd / dd : 0.0;
  return db(rr / std::max(rr - 2.0 * gain * rd + gain * gain * dd, 1e-30));
}

// The log-spectral distance of one Hann-windowed frame of `size` samples at
// `start`, bins lo to hi, the decoded spectrum scaled to the reference's
// energy in the band; nullopt for a frame without energy.
std::optional<double> frameDistance(std::span<const double> rs, std::span<const double> ds,
                                    std::size_t start, std::size_t size, std::size_t lo,
                                    std::size_t hi) {
  std::vector<std::complex<double>> fr(size), fd(size);
  for (std::size_t k = 0; k < size; ++k) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) /
                                          static_cast<double>(size));
    fr[k] = rs[start + k] * w;
    fd[k] = ds[start + k] * w;
  }
  fft(fr);
  fft(fd);
  double er = 0.0, ed = 0.0;
  for (std::size_t k = lo; k <= hi; ++k) er += std::norm(fr[k]), ed += std::norm(fd[k]);
  if (er <= 0.0 || ed <= 0.0) return std::nullopt;
  double top = 0.0;
  for (std::size_t k = lo; k <= hi; ++k) top = std::max(top, std::norm(fr[k]));
  const double floor = top * 1e-3;
  double sq = 0.0;
  for (std::size_t k = lo; k <= hi; ++k) {
    const double diff = db(std::norm(fr[k]) + floor) - db(std::norm(fd[k]) * er / ed + floor);
    sq += diff * diff;
  }
  return std::sqrt(sq / static_cast<double>(hi - lo + 1));
}

// Log-spectral distance over 2^k-sample Hann frames near 20 ms, half
// overlapping, in the active frames, 300-3400 Hz.
double logSpectralDistance(std::span<const double> rs, std::span<const double> ds,
                           const Frames& frames, double rate) {
  std::size_t size = 1;
  while (size < frames.length) size <<= 1;
  const auto lo = static_cast<std::size_t>(300.0 * static_cast<double>(size) / rate);
  const auto hi = static_cast<std::size_t>(3400.0 * static_cast<double>(size) / rate);
  double sum = 0.0;
  int used = 0;
  for (std::size_t start = 0; start + size <= rs.size(); start += size / 2) {
    const std::size_t frame = (start + size / 2) / frames.length;
    if (frame >= frames.active.size() || !frames.active[frame]) continue;
    if (const std::optional<double> distance = frameDistance(rs, ds, start, size, lo, hi)) {
      sum += *distance;
      ++used;
    }
  }
  return used > 0 ? sum / used : 0.0;
}

// The decoded signal's level in the pauses against its level while the
// reference speaks. Silence is judged on the wide band, so that a
// hiss-like consonant above the speech band does not count as a pause.
double idle(std::span<const double> dws, const Frames& frames, const Frames& wideFrames) {
  double loud = 0.0, quiet = 0.0;
  std::size_t loudN = 0, quietN = 0;
  for (std::size_t i = 0; i < frames.active.size(); ++i) {
    const auto df = dws.subspan(i * frames.length, frames.length);
    if (frames.active[i]) loud += dot(df, df), loudN += frames.length;
    if (wideFrames.silent[i]) quiet += dot(df, df), quietN += frames.length;
  }
  return (loudN > 0 && quietN > 0)
             ? db((quiet / static_cast<double>(quietN)) / (loud / static_cast<double>(loudN)))
             : -300.0;
}

}  // namespace

Figures compare(std::span<const float> reference, std::span<const float> decoded, double rate) {
  Figures out;
  const std::size_t n = std::min(reference.size(), decoded.size());
  if (n < static_cast<std::size_t>(rate * 0.1)) return out;
  std::vector<double> r = band(reference.first(n), 300.0, 3400.0, rate);
  std::vector<double> d = band(decoded.first(n), 300.0, 3400.0, rate);

  // Aligned at the lag of the largest correlation.
  const int lag = bestLag(r, d, n);
  const std::size_t m = n - std::size_t{2} * kMaxLag;
  auto shifted = [&](std::span<const double> v, int by) {
    return v.subspan(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kMaxLag) + by), m);
  };
  const auto rs = shifted(r, 0);
  const auto ds = shifted(d, lag);
  out.snrDb = snr(rs, ds);
  const Frames frames = framesOf(rs, rate);
  out.segSnrDb = segmentalSnr(rs, ds, frames);
  out.lsdDb = logSpectralDistance(rs, ds, frames, rate);

  // The same over a wide band, where the noise above the speech band counts.
  std::vector<double> rw = band(reference.first(n), 60.0, 12000.0, rate);
  std::vector<double> dw = band(decoded.first(n), 60.0, 12000.0, rate);
  const auto rws = shifted(rw, 0);
  const auto dws = shifted(dw, lag);
  out.wideSegSnrDb = segmentalSnr(rws, dws, frames);
  out.idleDb = idle(dws, frames, framesOf(rws, rate));
  return out;
}

}  // namespace malvix::encode
