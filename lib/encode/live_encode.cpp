#include "lib/encode/live_encode.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace malvix::encode {

namespace {

constexpr double kHighPassHz = 20.0;
// The level falls to half of a loud sound's in about two seconds, so that
// a pause between words keeps the level of the words.
constexpr double kPeakHalfLifeSeconds = 2.0;
// Below this the level is not lifted further: background hiss stays quiet.
constexpr double kLevelFloor = 0.05;

}  // namespace

LiveEncoder::LiveEncoder(double rate) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ | SOXR_MINIMUM_PHASE, 0);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(rate, kSampleRate, 1, &error, &io, &quality, nullptr);
  if (error != nullptr) throw std::runtime_error(std::string("cannot resample: ") + error);
}

LiveEncoder::~LiveEncoder() {
  soxr_delete(soxr_);
}

void LiveEncoder::add(std::span<const float> mono, std::vector<std::uint8_t>& bytes) {
  if (!mono.empty()) resampled(mono, bytes);  // soxr takes no input as the end
}

// Everything soxr gives for `in` (nothing at all: its flush) conditioned.
void LiveEncoder::resampled(std::span<const float> in, std::vector<std::uint8_t>& bytes) {
  const bool flush = in.empty();
  std::size_t taken = 0;
  for (;;) {
    resampled_.resize(in.size() - taken + 1024);
    std::size_t used = 0, made = 0;
    const soxr_error_t error =
        soxr_process(soxr_, flush ? nullptr : in.data() + taken, in.size() - taken, &used,
                     resampled_.data(), resampled_.size(), &made);
    if (error != nullptr) throw std::runtime_error(std::string("cannot resample: ") + error);
    taken += used;
    condition(std::span(resampled_).first(made), bytes);
    if (made == 0 && taken == in.size()) return;
  }
}

double LiveEncoder::delay() const {
  return soxr_delay(soxr_) / kSampleRate;
}

void LiveEncoder::finish(std::vector<std::uint8_t>& bytes) {
  resampled({}, bytes);
  bits_.clear();
  modulator_.finish(bits_);
  packer_.add(bits_, bytes);
  packer_.finish(bytes);
}

void LiveEncoder::condition(std::span<const float> x, std::vector<std::uint8_t>& bytes) {
  const double pole = std::exp(-2.0 * std::numbers::pi * kHighPassHz / kSampleRate);
  const double decay = std::exp2(-1.0 / (kPeakHalfLifeSeconds * kSampleRate));
  driven_.resize(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double in = std::isfinite(x[n]) ? x[n] : 0.0;
    hpState_ = pole * (hpState_ + in - hpLast_);
    hpLast_ = in;
    const double emphasised = hpState_ - kSpeechEmphasis * emphasisLast_;
    emphasisLast_ = hpState_;
    peak_ = std::max(std::abs(emphasised), peak_ * decay);
    const double level = kSpeechDrive / std::max(peak_, kLevelFloor);
    driven_[n] = static_cast<float>(std::clamp(level * emphasised, -kSpeechDrive, kSpeechDrive));
  }
  bits_.clear();
  modulator_.add(driven_, {}, bits_);
  packer_.add(bits_, bytes);
}

}  // namespace malvix::encode
