#include "lib/render/speaker_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "lib/render/step_table.hpp"
#include "platform/api/voice_format.hpp"

namespace malvix::render {
namespace {

constexpr int kHalf = SpeakerSynth::kKernelHalfWidth;
constexpr int kTaps = kStepTaps;
constexpr int kPhases = kStepPhases;
static_assert(kTaps == 2 * kHalf, "the step table is as wide as the kernel");

// Keeps decaying filter state from wandering into denormal numbers.
inline double flushTiny(double v) {
  return std::fabs(v) < 1e-20 ? 0.0 : v;
}

}  // namespace

SpeakerSynth::SpeakerSynth(int outputRate, double gain, SpeakerFilters filters)
    : rate_(outputRate), scale_(gain * 32767.0) {
  if (outputRate < kMinRate || outputRate > kMaxRate) {
    throw std::invalid_argument("speaker output rate out of range");
  }
  if (!(gain > 0.0 && gain <= 1.0)) throw std::invalid_argument("speaker gain out of range");
  const double nyquist = rate_ / 2.0;
  if (!(filters.dcBlockHz >= 0.0 && filters.dcBlockHz < nyquist) || !(filters.lowPassHz >= 0.0)) {
    throw std::invalid_argument("speaker filter frequency out of range");
  }
  if (filters.dcBlockHz > 0.0) {
    // First-order high-pass by the bilinear transform, prewarped.
    const double k = std::tan(std::numbers::pi * filters.dcBlockHz / rate_);
    dcBlock_ = true;
    hpB_ = 1.0 / (1.0 + k);
    hpC_ = (1.0 - k) / (1.0 + k);
  }
  if (filters.lowPassHz > 0.0) {
    // Second-order Butterworth low-pass by the bilinear transform, prewarped.
    const double hz = std::min(filters.lowPassHz, 0.4 * rate_);
    const double k = std::tan(std::numbers::pi * hz / rate_);
    const double q = std::numbers::sqrt2 / 2.0;
    const double norm = 1.0 / (1.0 + k / q + k * k);
    lowPass_ = true;
    lpB0_ = k * k * norm;
    lpB1_ = 2.0 * lpB0_;
    lpB2_ = lpB0_;
    lpA1_ = 2.0 * (k * k - 1.0) * norm;
    lpA2_ = (1.0 - k / q + k * k) * norm;
  }
}

uint64_t SpeakerSynth::samplesBefore(uint64_t clock) const {
  // ceil(clock * rate / kPit), split so that nothing overflows.
  const uint64_t rate = static_cast<uint64_t>(rate_);
  const uint64_t q = clock / kPitClocksPerSecond, r = clock % kPitClocksPerSecond;
  return q * rate + (r * rate + kPitClocksPerSecond - 1) / kPitClocksPerSecond;
}

void SpeakerSynth::settleAt(bool high) {
  high_ = high;
  level_ = high ? 1.0 : 0.0;
  hpX1_ = level_;
  if (!dcBlock_ && lowPass_) {
    // The low-pass at rest passes the level whole: its state is the
    // steady one for that input.
    lpS2_ = (lpB2_ - lpA2_) * level_;
    lpS1_ = (lpB1_ - lpA1_) * level_ + lpS2_;
  }
}

void SpeakerSynth::edge(uint64_t clock, bool high) {
  if (high == high_) return;
  high_ = high;
  const double delta = high ? 1.0 : -1.0;

  // The samples before the edge no longer depend on anything to come.
  produce(samplesBefore(clock), pending_);

  // The edge's position in the stream, in samples: clock * rate / kPit
  // plus the lag, as a whole index and a fraction.
  const uint64_t rate = static_cast<uint64_t>(rate_);
  const uint64_t q = clock / kPitClocksPerSecond, r = clock % kPitClocksPerSecond;
  const uint64_t scaled = r * rate;
  const uint64_t whole = q * rate + scaled / kPitClocksPerSecond + kHalf;
  const double phase = static_cast<double>(scaled % kPitClocksPerSecond) /
                       static_cast<double>(kPitClocksPerSecond) * kPhases;
  const int row = std::min(static_cast<int>(phase), kPhases - 1);
  const double t = phase - row;
  const float* a = kStepTable + static_cast<std::size_t>(row) * kTaps;
  const float* b = a + kTaps;

  // The kernel covers samples first .. first + kTaps - 1; from the one
  // after, the step is whole. Samples already rendered are past changing.
  const uint64_t first = whole - kHalf + 1;
  const int from = next_ > first ? static_cast<int>(std::min<uint64_t>(next_ - first, kTaps)) : 0;
  // The ring is added to in at most two runs, each straight in memory.
  std::size_t at = (first + static_cast<uint64_t>(from)) % kRing;
  for (int j = from; j < kTaps;) {
    const int run = std::min(kTaps - j, static_cast<int>(kRing - at));
    double* to = kernel_ + at;
    for (int k = 0; k < run; ++k) {
      const double s = a[j + k] + t * (b[j + k] - a[j + k]);
      to[k] += delta * s;
    }
    j += run;
    at = 0;
  }
  const uint64_t settle = first + kTaps;
  if (settle < next_) {
    level_ += delta;
  } else {
    settle_[settle % kRing] += delta;
  }
}

void SpeakerSynth::produce(uint64_t end, std::vector<int16_t>& out) {
  if (end <= next_) return;
  for (; next_ < end; ++next_) {
    const std::size_t i = next_ % kRing;
    level_ += settle_[i];
    settle_[i] = 0.0;
    double x = level_ + kernel_[i];
    kernel_[i] = 0.0;
    if (dcBlock_) {
      const double y = hpB_ * (x - hpX1_) + hpC_ * hpY1_;
      hpX1_ = x;
      hpY1_ = flushTiny(y);
      x = y;
    }
    if (lowPass_) {
      const double y = lpB0_ * x + lpS1_;
      lpS1_ = flushTiny(lpB1_ * x - lpA1_ * y + lpS2_);
      lpS2_ = flushTiny(lpB2_ * x - lpA2_ * y);
      x = y;
    }
    const double v = std::clamp(std::nearbyint(x * scale_), -32768.0, 32767.0);
    out.push_back(static_cast<int16_t>(v));
  }
}

std::size_t SpeakerSynth::render(uint64_t clock, std::vector<int16_t>& out) {
  const std::size_t before = out.size();
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
  produce(samplesBefore(clock), out);
  return out.size() - before;
}

std::size_t SpeakerSynth::flush(std::vector<int16_t>& out) {
  const std::size_t before = out.size();
  out.insert(out.end(), pending_.begin(), pending_.end());
  pending_.clear();
  produce(next_ + static_cast<uint64_t>(latencySamples()), out);
  return out.size() - before;
}

std::vector<int16_t> renderVoice(const uint8_t* bytes, std::size_t count, int rate, double gain) {
  SpeakerSynth synth(rate, gain);
  std::vector<int16_t> pcm;
  const uint64_t end = uint64_t{count} * pc::kVoiceSamplesPerByte * pc::kVoiceClocksPerSample;
  uint64_t clock = 0;
  for (std::size_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < pc::kVoiceSamplesPerByte; ++k, clock += pc::kVoiceClocksPerSample) {
      synth.edge(clock, (bytes[i] & pc::voiceSampleMask(k)) != 0);
    }
    if (i % 4096 == 4095) synth.render(clock, pcm);
  }
  synth.render(end, pcm);
  synth.flush(pcm);
  pcm.erase(pcm.begin(), pcm.begin() + synth.latencySamples());
  return pcm;
}

}  // namespace malvix::render
