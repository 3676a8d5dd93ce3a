// Sound to voice bits as it comes, each bit decided from the sound before
// it alone: for a recording that must be a playable voice file at every
// moment. The whole-signal chain (encode(), StreamEncoder) sets its level
// and gate from the whole recording and filters it backwards too, so its
// first byte exists only once the sound has ended; this chain is its
// causal counterpart: the 20 Hz high-pass forwards only, the speech
// method's pre-emphasis, a level that follows the loudest recent sound
// (fast up, slowly down, never lifting near-silence) and the speech
// method's overdriven first-order modulator. Its resampler is a
// minimum-phase one that takes any piece as it comes, so that a sample's
// bits follow it within milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/encode/encode.hpp"

namespace malvix::encode {

class LiveEncoder {
 public:
  // Mono input at `rate`. Throws std::runtime_error when the resampler
  // cannot be made.
  explicit LiveEncoder(double rate);
  ~LiveEncoder();
  LiveEncoder(const LiveEncoder&) = delete;
  LiveEncoder& operator=(const LiveEncoder&) = delete;
  // Appends the voice bytes completed by `mono` to `bytes`.
  void add(std::span<const float> mono, std::vector<std::uint8_t>& bytes);
  // The input has ended: the resampler's rest and the last byte, padded.
  void finish(std::vector<std::uint8_t>& bytes);
  // How long a sample takes to reach the modulator, in seconds: the
  // resampler's delay (the rest of the chain decides each bit at once).
  double delay() const;

 private:
  void condition(std::span<const float> x, std::vector<std::uint8_t>& bytes);

  void resampled(std::span<const float> in, std::vector<std::uint8_t>& bytes);

  soxr* soxr_ = nullptr;
  Modulator modulator_{Method::kSpeech};
  BitPacker packer_;
  double hpState_ = 0.0, hpLast_ = 0.0;  // the high-pass's output and last input
  double emphasisLast_ = 0.0;            // the last sample into the pre-emphasis
  double peak_ = 0.0;                    // the level followed
  std::vector<float> resampled_, driven_;
  std::vector<std::uint8_t> bits_;
};

}  // namespace malvix::encode
