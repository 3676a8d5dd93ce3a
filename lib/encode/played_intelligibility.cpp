/*
 * Renders voice bytes through the synthesizer at the WAV default rate a block at a time and scores
 * the result. Each block's 16-bit samples become floats and are streamed through a resampler to
 * the measuring rate, so only the resampled sound is collected. The clean reference is resampled
 * to that same rate before both go to intelligibility().
 */
#include "lib/encode/played_intelligibility.hpp"

#include <algorithm>
#include <vector>

#include "lib/encode/encode.hpp"
#include "lib/render/render_stream.hpp"
#include "lib/render/render_wav.hpp"

namespace malvix::encode {

std::optional<Intelligibility> playedIntelligibility(std::span<const float> clean, double cleanRate,
                                                     std::span<const std::uint8_t> bytes) {
  // The sound goes to the measure's rate as it is rendered, so that a long
  // recording never lies in memory at the card's rate.
  constexpr std::size_t kBlock = 4096;
  const int rate = render::kWavDefaultRate;
  render::VoiceRenderer renderer(rate, render::kWavGain);
  Resampler toMeasure(rate, kIntelligibilityRate);
  std::vector<float> played;
  const Resampler::Sink keep = [&](std::span<const float> s) {
    played.insert(played.end(), s.begin(), s.end());
  };
  std::vector<int16_t> pcm;
  std::vector<float> level;
  const auto pass = [&] {
    level.resize(pcm.size());
    // Dividing by 32768 maps -32768..32767 onto -1.0 up to about 0.99997.
    std::transform(pcm.begin(), pcm.end(), level.begin(),
                   [](int16_t v) { return static_cast<float>(v) / 32768.0f; });
    toMeasure.add(level, keep);
    // Emptied so each pass converts only what the latest feed or finish produced.
    pcm.clear();
  };
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    // The last block is shorter: 10000 bytes go in as 4096, 4096 and 1808.
    const std::size_t count = std::min(kBlock, bytes.size() - at);
    renderer.feed(bytes.data() + at, count, pcm);
    pass();
  }
  // The renderer's tail is converted and resampled before the resampler is finished, so no
  // rendered samples are left out of `played`.
  renderer.finish(pcm);
  pass();
  toMeasure.finish(keep);
  const std::vector<float> reference = resample(clean, cleanRate, kIntelligibilityRate);
  return intelligibility(reference, played, kIntelligibilityRate);
}

}  // namespace malvix::encode
