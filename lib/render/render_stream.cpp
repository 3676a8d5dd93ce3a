#include "lib/render/render_stream.hpp"

#include <algorithm>

#include "platform/api/voice_format.hpp"

namespace malvix::render {
namespace {

constexpr uint64_t kClocksPerByte = uint64_t{pc::kVoiceSamplesPerByte} * pc::kVoiceClocksPerSample;
// Bytes between renders within one block, as renderVoice renders: the
// synthesizer holds the samples of every edge until they are rendered.
constexpr std::size_t kRenderEvery = 4096;

}  // namespace

VoiceRenderer::VoiceRenderer(int rate, double gain)
    : synth_(rate, gain), lag_(static_cast<std::size_t>(synth_.latencySamples())) {}

void VoiceRenderer::take(std::size_t from, std::vector<int16_t>& out) {
  const std::size_t drop = std::min(lag_, out.size() - from);
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(from),
            out.begin() + static_cast<std::ptrdiff_t>(from + drop));
  lag_ -= drop;
}

void VoiceRenderer::feed(const uint8_t* bytes, std::size_t count, std::vector<int16_t>& out) {
  const std::size_t from = out.size();
  for (std::size_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < pc::kVoiceSamplesPerByte; ++k, clock_ += pc::kVoiceClocksPerSample) {
      synth_.edge(clock_, (bytes[i] & pc::voiceSampleMask(k)) != 0);
    }
    if (i % kRenderEvery == kRenderEvery - 1) synth_.render(clock_, out);
  }
  // No edge comes before clock_, so rendering up to it now gives the same
  // samples as rendering later would.
  synth_.render(clock_, out);
  take(from, out);
}

void VoiceRenderer::finish(std::vector<int16_t>& out) {
  const std::size_t from = out.size();
  synth_.render(clock_, out);
  synth_.flush(out);
  take(from, out);
}

uint64_t VoiceRenderer::samplesFor(uint64_t bytes, int rate) {
  // ceil(clocks * rate / kPit), split so that nothing overflows.
  const uint64_t clocks = bytes * kClocksPerByte;
  const uint64_t pit = malvix::render::SpeakerSynth::kPitClocksPerSecond;
  const uint64_t hz = static_cast<uint64_t>(rate);
  return clocks / pit * hz + (clocks % pit * hz + pit - 1) / pit;
}

}  // namespace malvix::render
