#include "lib/encode/encode.hpp"

#include <soxr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>

#include "lib/encode/encode_steps.hpp"
#include "lib/encode/filter.hpp"

namespace malvix::encode {

// ---------------------------------------------------------------------------
// Bits and bytes.

namespace {
constexpr std::size_t kPerByte = pc::kVoiceSamplesPerByte;

// The bit of sample n within its byte.
std::uint8_t maskOf(std::size_t n) {
  return pc::voiceSampleMask(static_cast<std::uint32_t>(n % kPerByte));
}
}  // namespace

std::vector<std::uint8_t> packBits(std::span<const std::uint8_t> bits) {
  std::vector<std::uint8_t> bytes((bits.size() + kPerByte - 1) / kPerByte, 0);
  for (std::size_t n = 0; n < bits.size(); ++n) {
    if (bits[n] != 0) bytes[n / kPerByte] |= maskOf(n);
  }
  // The samples after the `used` ones of the last byte: its low bits.
  if (const std::size_t used = bits.size() % kPerByte; used != 0 && bits.back() != 0) {
    bytes.back() |= static_cast<std::uint8_t>(0xFFu >> used);
  }
  return bytes;
}

std::vector<std::uint8_t> unpackBits(std::span<const std::uint8_t> bytes, std::size_t count) {
  count = std::min(count, bytes.size() * kPerByte);
  std::vector<std::uint8_t> bits(count);
  for (std::size_t n = 0; n < count; ++n) {
    bits[n] = (bytes[n / kPerByte] & maskOf(n)) != 0 ? 1 : 0;
  }
  return bits;
}

// ---------------------------------------------------------------------------
// Sample-rate conversion and channel mixing.

std::vector<float> mixToMono(std::span<const float> interleaved, int channels) {
  if (channels <= 1) return {interleaved.begin(), interleaved.end()};
  const auto ch = static_cast<std::size_t>(channels);
  std::vector<float> mono(interleaved.size() / ch);
  for (std::size_t i = 0; i < mono.size(); ++i) {
    double sum = 0.0;
    for (std::size_t c = 0; c < ch; ++c) sum += interleaved[i * ch + c];
    mono[i] = static_cast<float>(sum / static_cast<double>(ch));
  }
  return mono;
}

std::size_t appendMono(std::span<const float> interleaved, int channels, std::vector<float>& mono) {
  const auto ch = static_cast<std::size_t>(std::max(channels, 1));
  const std::size_t frames = interleaved.size() / ch;
  const std::size_t at = mono.size();
  mono.resize(at + frames);
  std::size_t silenced = 0;
  const auto sample = [&](std::size_t i) {
    const float v = interleaved[i];
    if (std::isfinite(v)) return v;
    ++silenced;
    return 0.0f;
  };
  if (ch == 1) {
    for (std::size_t i = 0; i < frames; ++i) mono[at + i] = sample(i);
    return silenced;
  }
  // The same sum and division as mixToMono, so a clean signal mixes to
  // the same floats either way; by a power of two, a multiplication by its
  // inverse is the same division, and quicker.
  const bool powerOfTwo = (ch & (ch - 1)) == 0;
  const double inverse = 1.0 / static_cast<double>(ch);
  for (std::size_t i = 0; i < frames; ++i) {
    double sum = 0.0;
    for (std::size_t c = 0; c < ch; ++c) sum += sample(i * ch + c);
    mono[at + i] = static_cast<float>(powerOfTwo ? sum * inverse : sum / static_cast<double>(ch));
  }
  return silenced;
}

std::size_t resampledLength(std::size_t inLen, double inRate, double outRate) {
  const double scaled = std::round(static_cast<double>(inLen) * outRate / inRate);
  // Beyond 2^63 (or not a number, for a rate of zero) no vector could hold
  // it, and llround would have no answer.
  if (!(scaled < 0x1p63)) return SIZE_MAX;
  return static_cast<std::size_t>(std::llround(scaled));
}

namespace {

struct SoxrDeleter {
  void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};

// How much input the resampler is handed at a time, and how much output it
// is asked for. It copies its input, and everything that input makes, into
// buffers of its own, which grow with no check that the memory was there (it
// writes through the null pointer when it was not); in pieces this size its
// buffers stay small whatever the signal's length and rates.
constexpr std::size_t kResampleInput = 16384;
constexpr std::size_t kResampleOutput = 65536;
// More than its buffers come to with pieces of that size: some 2.3 MB at
// most, for an input at 1 Hz; under 1 MB for the usual rates.
constexpr std::size_t kResamplerHeadroom = std::size_t{8} << 20;

}  // namespace

Resampler::Resampler(double inRate, double outRate)
    : inRate_(inRate), outRate_(outRate), out_(kResampleOutput) {
  if (inRate == outRate) return;
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  piece_.reserve(kResampleInput);
  soxr_ = soxr_create(inRate, outRate, 1, &error, &io, &quality, nullptr);
  if (error != nullptr) {
    soxr_delete(soxr_);
    throw std::runtime_error(std::string("resampler: ") + error);
  }
  // Check that the memory for the resampler's buffers is there before it
  // asks for it: a block of that size taken and given back at once, so that
  // a shortage is std::bad_alloc here, which the caller can report.
  try {
    ::operator delete(::operator new(kResamplerHeadroom));
  } catch (...) {
    soxr_delete(soxr_);
    throw;
  }
}

Resampler::~Resampler() {
  soxr_delete(soxr_);
}

void Resampler::add(std::span<const float> in, const Sink& out) {
  taken_ += in.size();
  if (soxr_ == nullptr) {
    given_ += in.size();
    if (!in.empty()) out(in);
    return;
  }
  // Whole pieces straight from `in` where they can be, the rest gathered.
  while (!in.empty()) {
    if (piece_.empty() && in.size() >= kResampleInput) {
      process(in.data(), kResampleInput, out);
      in = in.subspan(kResampleInput);
      continue;
    }
    const std::size_t n = std::min(in.size(), kResampleInput - piece_.size());
    piece_.insert(piece_.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
    in = in.subspan(n);
    if (piece_.size() == kResampleInput) {
      process(piece_.data(), piece_.size(), out);
      piece_.clear();
    }
  }
}

// Hands the resampler one piece, asking each time for as much as its output
// buffer holds, until it has taken the whole piece.
void Resampler::process(const float* in, std::size_t count, const Sink& out) {
  std::size_t fed = 0;
  while (fed < count) {
    std::size_t idone = 0;
    std::size_t odone = 0;
    const soxr_error_t error =
        soxr_process(soxr_, in + fed, count - fed, &idone, out_.data(), out_.size(), &odone);
    if (error != nullptr) throw std::runtime_error(std::string("resampler: ") + error);
    fed += idone;
    given_ += odone;
    if (odone > 0) out(std::span<const float>(out_.data(), odone));
  }
}

void Resampler::finish(const Sink& out) {
  const std::size_t want = resampledLength(taken_, inRate_, outRate_);
  if (soxr_ != nullptr) {
    if (!piece_.empty()) process(piece_.data(), piece_.size(), out);
    piece_.clear();
    // Flush with null input until the tail is out. The resampler
    // compensates its own delay, so output sample k is at time k / outRate
    // like input sample k at k / inRate.
    while (given_ < want) {
      std::size_t odone = 0;
      const soxr_error_t error = soxr_process(soxr_, nullptr, 0, nullptr, out_.data(),
                                              std::min(out_.size(), want - given_), &odone);
      if (error != nullptr) throw std::runtime_error(std::string("resampler: ") + error);
      if (odone == 0) break;
      given_ += odone;
      out(std::span<const float>(out_.data(), odone));
    }
  }
  // Rounding of the rate ratio may leave the flush a sample short; the rest
  // is zero, which is the signal's continuation anyway.
  std::fill(out_.begin(), out_.end(), 0.0f);
  while (given_ < want) {
    const std::size_t n = std::min(out_.size(), want - given_);
    given_ += n;
    out(std::span<const float>(out_.data(), n));
  }
}

std::vector<float> resample(std::span<const float> in, double inRate, double outRate) {
  const std::size_t want = resampledLength(in.size(), inRate, outRate);
  if (inRate == outRate) return {in.begin(), in.end()};
  if (want > std::vector<float>().max_size()) throw std::length_error("resampled signal too long");
  if (want == 0) return {};
  std::vector<float> out;
  out.reserve(want);
  const auto keep = [&out, want](std::span<const float> piece) {
    const std::size_t n = std::min(piece.size(), want - out.size());
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
  };
  Resampler resampler(inRate, outRate);
  resampler.add(in, keep);
  resampler.finish(keep);
  return out;
}

// ---------------------------------------------------------------------------
// Encoding.

namespace {

constexpr std::array<std::pair<Method, std::string_view>, 5> kMethodNames{{
    {Method::kSpeech, "speech"},
    {Method::kSign, "sign"},
    {Method::kDeltaSigma1, "ds1"},
    {Method::kDeltaSigma2, "ds2"},
    {Method::kLookahead, "lookahead"},
}};

// Slow automatic gain (steps::compressed). Expects a signal peaking at
// about 1.
std::vector<float> compress(std::span<const float> x, double rate) {
  steps::CompressEnvelope envelope(rate);
  std::vector<double> env(x.size());
  double peak = steps::kCompressPeakFloor;
  for (std::size_t n = 0; n < x.size(); ++n) {
    env[n] = envelope.step(x[n]);
    peak = std::max(peak, env[n]);
  }
  std::vector<float> y(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) y[n] = steps::compressed(x[n], env[n], peak);
  return y;
}

// Scales so that all but the loudest 0.1% of samples lie within +-1, and
// clips those.
void normalise(std::vector<float>& x) {
  if (x.empty()) return;
  std::vector<std::uint32_t> magnitude(x.size());
  std::transform(x.begin(), x.end(), magnitude.begin(), steps::magnitudeKey);
  const std::size_t k = steps::levelRank(magnitude.size());
  std::nth_element(magnitude.begin(), magnitude.begin() + static_cast<std::ptrdiff_t>(k),
                   magnitude.end());
  const steps::Normaliser normalised(magnitude[k]);
  for (float& v : x) v = normalised(v);
}

std::vector<float> filterOnly(std::span<const float> x, double rate, const EncodeOptions& o) {
  std::vector<float> y(x.begin(), x.end());
  // Zero-phase filtering (forward, then backward) keeps every component in
  // step with the original, so the bits can follow its waveform.
  const auto bothWays = [&y](Biquad f) {
    f.run(y);
    std::reverse(y.begin(), y.end());
    f.run(y);
    std::reverse(y.begin(), y.end());
  };
  if (o.dcBlock) bothWays(Biquad::highpass1(20.0, rate));
  if (o.bandLowHz > 0.0) bothWays(Biquad::highpass(o.bandLowHz, 0.7071, rate));
  if (o.bandHighHz > 0.0 && o.bandHighHz < rate * 0.45) {
    bothWays(Biquad::lowpass(o.bandHighHz, 0.7071, rate));
  }
  if (o.emphasis > 0.0) {
    float previous = 0.0f;
    for (float& v : y) {
      const float current = v;
      v = static_cast<float>(current - o.emphasis * previous);
      previous = current;
    }
  }
  normalise(y);
  return y;
}

std::uint8_t bitOf(double v) {
  return v >= 0.0 ? 1 : 0;
}

// The sign of the signal.
struct SignModulator {
  void add(std::span<const float> x, std::vector<std::uint8_t>& bits) {
    for (const float v : x) bits.push_back(v > 0.0f ? 1 : 0);
  }
};

struct DeltaSigma1 {
  double v = 0.0;  // running sum of the error so far
  void add(std::span<const float> x, std::vector<std::uint8_t>& bits) {
    for (const float in : x) {
      const double u = v + in;
      const double y = u >= 0.0 ? 1.0 : -1.0;
      v = u - y;
      bits.push_back(bitOf(y));
    }
  }
};

// Error feedback with the noise transfer function (1 - z^-1)^2. The error
// is bounded so that an overload recovers instead of running away.
struct DeltaSigma2 {
  double e1 = 0.0;
  double e2 = 0.0;
  void add(std::span<const float> x, std::vector<std::uint8_t>& bits) {
    for (const float in : x) {
      const double u = in - 2.0 * e1 + e2;
      const double y = u >= 0.0 ? 1.0 : -1.0;
      e2 = e1;
      e1 = std::clamp(y - u, -2.0, 2.0);
      bits.push_back(bitOf(y));
    }
  }
};

// The speaker's two-pole low-pass seen at the sample instants when it is
// driven by a held (zero-order-hold) line: the exact discrete equivalent of
// the analog filter, unlike a bilinear design that would pretend the speaker
// deaf at the Nyquist frequency. State: the cone's position and velocity.
struct HeldSpeaker {
  double a11, a12, a21, a22;  // state transition over one sample period
  double b1, b2;              // response of the state to a held input of 1

  explicit HeldSpeaker(const SpeakerModel& model, double rate) {
    const double w = 2.0 * std::numbers::pi * model.lowpassHz;
    const double t = 1.0 / rate;
    // x' = A x + B u with A = [0 1; -w^2 -w/Q], B = [0; w^2], y = x1.
    const double sigma = -w / (2.0 * model.lowpassQ);
    const double wd =
        w * std::sqrt(std::max(1.0 - 1.0 / (4.0 * model.lowpassQ * model.lowpassQ), 1e-12));
    const double decay = std::exp(sigma * t);
    const double c = decay * std::cos(wd * t);
    const double s = decay * std::sin(wd * t) / wd;
    // exp(A t) = e^(sigma t) [cos(wd t) I + sin(wd t) / wd (A - sigma I)]
    a11 = c - s * sigma;
    a12 = s;
    a21 = -s * w * w;
    a22 = c + s * (-w / model.lowpassQ - sigma);
    // B_d = A^-1 (exp(A t) - I) B; with det A = w^2 this comes to:
    b1 = 1.0 - a11;
    b2 = -a21;
  }
};

// A beam search over bit sequences. The cost of a sequence is the energy of
// the difference between the target and the bits, both as heard through the
// held-line speaker model. The best kBeam partial sequences survive each
// step; a bit is committed once it is kDelay samples old, and sequences that
// disagree with it are dropped.
class LookaheadSearch {
 public:
  LookaheadSearch() : sp_(SpeakerModel{}, kSampleRate) { next_.reserve(2 * kBeam); }

  // `rest` empty, or a weight for each sample of `x`.
  void add(std::span<const float> x, std::span<const float> rest, std::vector<std::uint8_t>& bits) {
    for (std::size_t n = 0; n < x.size(); ++n) step(x[n], rest.empty() ? nullptr : &rest[n], bits);
  }

  // Flushes the best survivor's remaining bits.
  void finish(std::vector<std::uint8_t>& bits) {
    const auto best = std::min_element(
        beam_.begin(), beam_.end(), [](const Path& a, const Path& b) { return a.cost < b.cost; });
    const std::size_t pending = taken_ - committed_;
    for (std::size_t k = pending; k-- > 0;) {
      bits.push_back(static_cast<std::uint8_t>((best->history >> k) & 1u));
    }
    committed_ = taken_;
  }

 private:
  static constexpr std::size_t kBeam = 48;
  static constexpr unsigned kDelay = 40;
  // Error in the speech band counts in full; error over the whole band the
  // speaker passes counts a tenth as much (more where `rest` says the line
  // should be settling into silence).
  static constexpr double kWideWeight = 0.1;
  static constexpr double kRestWeight = 10.0;

  struct Heard {
    double p = 0.0, v = 0.0;
    BiquadState s1, s2;
    double band = 0.0;
    void step(const HeldSpeaker& s, const Biquad& f1, const Biquad& f2, double u) {
      const double pn = s.a11 * p + s.a12 * v + s.b1 * u;
      v = s.a21 * p + s.a22 * v + s.b2 * u;
      p = pn;
      band = s2.step(f2, s1.step(f1, p));
    }
  };
  struct Path {
    double cost;
    Heard heard;
    std::uint64_t history;
  };

  void step(float x, const float* rest, std::vector<std::uint8_t>& bits) {
    const std::size_t n = taken_++;
    targetState_.step(sp_, hp_, lp_, x);
    next_.clear();
    for (const Path& path : beam_) {
      for (unsigned bit = 0; bit < 2; ++bit) {
        Path child{path.cost, path.heard, (path.history << 1) | bit};
        child.heard.step(sp_, hp_, lp_, bit ? 1.0 : -1.0);
        const double e = targetState_.band - child.heard.band;
        const double f = targetState_.p - child.heard.p;
        const double w = rest == nullptr ? kWideWeight : kWideWeight + kRestWeight * *rest;
        child.cost += e * e + w * f * f;
        next_.push_back(child);
      }
    }
    if (next_.size() > kBeam) {
      std::nth_element(next_.begin(), next_.begin() + kBeam - 1, next_.end(),
                       [](const Path& a, const Path& b) { return a.cost < b.cost; });
      next_.resize(kBeam);
    }
    const auto best = std::min_element(
        next_.begin(), next_.end(), [](const Path& a, const Path& b) { return a.cost < b.cost; });
    const double floor = best->cost;
    if (n >= kDelay) {
      const auto committed = static_cast<std::uint8_t>((best->history >> kDelay) & 1u);
      bits.push_back(committed);
      ++committed_;
      std::erase_if(next_,
                    [&](const Path& p) { return ((p.history >> kDelay) & 1u) != committed; });
    }
    for (Path& p : next_) p.cost -= floor;  // keep the sums small
    beam_.swap(next_);
  }

  const HeldSpeaker sp_;
  const Biquad hp_ = Biquad::highpass(300.0, 0.7071, kSampleRate);
  const Biquad lp_ = Biquad::lowpass(3400.0, 0.7071, kSampleRate);
  std::vector<Path> beam_{{0.0, {}, 0}};
  std::vector<Path> next_;
  Heard targetState_;
  std::size_t taken_ = 0;      // samples searched
  std::size_t committed_ = 0;  // bits given out
};

}  // namespace

std::optional<Method> parseMethod(std::string_view name) {
  for (const auto& [method, text] : kMethodNames) {
    if (text == name) return method;
  }
  return std::nullopt;
}

std::string_view methodName(Method method) {
  for (const auto& [m, text] : kMethodNames) {
    if (m == method) return text;
  }
  return "?";
}

double defaultLevel(Method method) {
  switch (method) {
    case Method::kDeltaSigma2:
      return 0.5;
    case Method::kSpeech:
      return kSpeechDrive;
    case Method::kSign:
    case Method::kDeltaSigma1:
    case Method::kLookahead:
      return 1.0;
  }
  return 1.0;
}

EncodeOptions applied(const EncodeOptions& options) {
  EncodeOptions o = options;
  if (o.method != Method::kSpeech) {
    o.shown = false;
    return o;
  }
  o.bandLowHz = 0.0;
  o.bandHighHz = 0.0;
  if (o.emphasis <= 0.0) o.emphasis = kSpeechEmphasis;
  if (o.level > 0.0) o.level *= kSpeechDrive;
  return o;
}

std::vector<float> gateEnvelope(std::span<const float> x, double rate,
                                const steps::GateShape& shape) {
  // The silence gate: open where the short-term level is within 40 dB of
  // the loudest; open 50 ms early so that onsets are not clipped and stay
  // open 100 ms after the sound so that the gate does not chatter between
  // syllables; then round the edges, so that the line's mean level drifts
  // between the middle and the rest position over some 50 ms, too slowly
  // for the speaker to thump. Other shapes change the level and the times.
  const std::size_t count = x.size();
  std::vector<float> open(count, 0.0f);
  if (count == 0) return open;
  steps::GateEnvelope envelope(rate);
  std::vector<double> env(count);
  double peak = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    env[n] = envelope.step(x[n]);
    peak = std::max(peak, env[n]);
  }
  if (peak <= steps::kGatePeakFloor) return open;
  const double threshold = steps::gateThreshold(peak, shape);
  const std::size_t before = steps::gateLead(rate, shape);
  const std::size_t after = steps::gateHold(rate, shape);
  std::size_t nextLoud = SIZE_MAX;
  for (std::size_t n = count; n-- > 0;) {
    if (env[n] > threshold) nextLoud = n;
    if (nextLoud != SIZE_MAX && nextLoud - n <= before) open[n] = 1.0f;
  }
  std::size_t lastLoud = SIZE_MAX;
  for (std::size_t n = 0; n < count; ++n) {
    if (env[n] > threshold) lastLoud = n;
    if (lastLoud != SIZE_MAX && n - lastLoud <= after) open[n] = 1.0f;
  }
  // Two passes of a centred 25 ms moving average: a triangular kernel, so
  // the gate is exactly 0 or 1 outside its ramps and nothing leaks into the
  // pauses.
  const std::size_t half = steps::gateHalfWidth(rate, shape);
  std::vector<double> sums(count + 1);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t n = 0; n < count; ++n) sums[n + 1] = sums[n] + open[n];
    for (std::size_t n = 0; n < count; ++n) {
      const std::size_t from = n > half ? n - half : 0;
      const std::size_t to = std::min(count, n + half + 1);
      open[n] = static_cast<float>((sums[to] - sums[from]) / static_cast<double>(to - from));
    }
  }
  return open;
}

std::vector<float> gateEnvelope(std::span<const float> x, double rate) {
  return gateEnvelope(x, rate, steps::kSilenceGate);
}

struct Modulator::State {
  Method method;
  SignModulator sign;
  DeltaSigma1 ds1;
  DeltaSigma2 ds2;
  std::unique_ptr<LookaheadSearch> lookahead;
};

Modulator::Modulator(Method method) : state_(std::make_unique<State>()) {
  state_->method = method;
  if (method == Method::kLookahead) state_->lookahead = std::make_unique<LookaheadSearch>();
}
Modulator::~Modulator() = default;
Modulator::Modulator(Modulator&&) noexcept = default;
Modulator& Modulator::operator=(Modulator&&) noexcept = default;

void Modulator::add(std::span<const float> x, std::span<const float> rest,
                    std::vector<std::uint8_t>& bits) {
  switch (state_->method) {
    case Method::kSign:
      state_->sign.add(x, bits);
      return;
    case Method::kSpeech:
    case Method::kDeltaSigma1:
      state_->ds1.add(x, bits);
      return;
    case Method::kDeltaSigma2:
      state_->ds2.add(x, bits);
      return;
    case Method::kLookahead:
      state_->lookahead->add(x, rest, bits);
      return;
  }
}

void Modulator::finish(std::vector<std::uint8_t>& bits) {
  if (state_->lookahead != nullptr) state_->lookahead->finish(bits);
}

void BitPacker::add(std::span<const std::uint8_t> bits, std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t bit : bits) {
    if (bit != 0) byte_ |= maskOf(used_);
    if (++used_ == kPerByte) {
      bytes.push_back(byte_);
      byte_ = 0;
      used_ = 0;
    }
    last_ = bit;
  }
}

void BitPacker::finish(std::vector<std::uint8_t>& bytes) {
  if (used_ == 0) return;
  // The samples after the `used_` ones: the byte's low bits, as the last.
  if (last_ != 0) byte_ |= static_cast<std::uint8_t>(0xFFu >> used_);
  bytes.push_back(byte_);
  byte_ = 0;
  used_ = 0;
}

std::vector<std::uint8_t> modulate(std::span<const float> x, Method method) {
  std::vector<std::uint8_t> bits;
  bits.reserve(x.size());
  Modulator modulator(method);
  modulator.add(x, {}, bits);
  modulator.finish(bits);
  return bits;
}

std::vector<std::uint8_t> encode(std::span<const float> x, const EncodeOptions& given) {
  const EncodeOptions options = applied(given);
  std::vector<float> y = filterOnly(x, kSampleRate, options);
  // The gate listens to the signal before compression lifts the pauses.
  std::vector<float> gate, speaking;
  if (options.gate) gate = gateEnvelope(y, kSampleRate);
  if (options.gate && options.shown) speaking = gateEnvelope(y, kSampleRate, steps::kSpeakingGate);
  if (options.compress) {
    y = compress(y, kSampleRate);
    normalise(y);
  }
  const double level = options.level > 0.0 ? options.level : defaultLevel(options.method);
  for (std::size_t n = 0; n < y.size(); ++n) {
    y[n] = speaking.empty()
               ? steps::driven(y[n], level, options.gate, options.gate ? gate[n] : 0.0f)
               : steps::drivenShown(y[n], level, gate[n], speaking[n]);
  }
  if (options.method == Method::kLookahead && options.gate) {
    for (float& g : gate) g = steps::restWeight(g);
    std::vector<std::uint8_t> bits;
    bits.reserve(y.size());
    Modulator modulator(options.method);
    modulator.add(y, gate, bits);
    modulator.finish(bits);
    return packBits(bits);
  }
  return packBits(modulate(y, options.method));
}

// ---------------------------------------------------------------------------
// Decoding.

std::vector<float> speaker(std::span<const float> x, double rate, const SpeakerModel& model) {
  std::vector<float> y(x.begin(), x.end());
  if (y.empty()) return y;
  if (model.lowpassHz > 0.0 && model.lowpassHz < rate * 0.49) {
    Biquad::lowpass(model.lowpassHz, model.lowpassQ, rate).run(y);
  }
  if (model.highpassHz > 0.0) Biquad::highpass1(model.highpassHz, rate).run(y);
  return y;
}

std::vector<float> decode(std::span<const std::uint8_t> bytes, double outRate, std::size_t count,
                          const SpeakerModel& model) {
  // Model the line at four times the sample rate, where a held bit is four
  // equal samples and the speaker's filter is far from the Nyquist limit,
  // then resample to the rate asked for.
  constexpr int kOversample = 4;
  const std::vector<std::uint8_t> bits = unpackBits(bytes, count);
  std::vector<float> line(bits.size() * kOversample);
  for (std::size_t n = 0; n < bits.size(); ++n) {
    std::fill_n(line.begin() + static_cast<std::ptrdiff_t>(n * kOversample), kOversample,
                bits[n] ? 1.0f : -1.0f);
  }
  const double lineRate = kSampleRate * kOversample;
  std::vector<float> heard = speaker(line, lineRate, model);
  if (outRate == lineRate) return heard;
  return resample(heard, lineRate, outRate);
}

}  // namespace malvix::encode
