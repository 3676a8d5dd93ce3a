/*
 * Applies a CutRule sample by sample: keep() enforces the length limit, while take() drops quiet
 * before the first sound and holds later quiet back until sound resumes or the pause is long
 * enough.
 */
#include "host/voirec/capture_cut.hpp"

#include <cmath>

namespace voirec {

void CaptureCut::keep(float sample, std::vector<float>& kept) {
  if (rule_.length && kept_ >= *rule_.length) {
    done_ = true;
    return;
  }
  kept.push_back(sample);
  ++kept_;
  if (rule_.length && kept_ >= *rule_.length) done_ = true;
}

void CaptureCut::take(std::span<const float> block, std::vector<float>& kept) {
  for (const float sample : block) {
    if (done_) return;
    if (!rule_.pause) {
      keep(sample, kept);
      continue;
    }
    const bool sound = std::abs(sample) > rule_.threshold;
    if (!started_) {
      if (!sound) continue;
      started_ = true;
    }
    if (!sound) {
      quiet_.push_back(sample);
      if (quiet_.size() >= *rule_.pause) done_ = true;
      continue;
    }
    // Sound after a short pause: the held quiet is kept first, so the gap stays.
    for (const float held : quiet_) keep(held, kept);
    quiet_.clear();
    keep(sample, kept);
  }
}

}  // namespace voirec
