// A voice file's sound, rendered a block of bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/render/speaker_synth.hpp"

namespace malvix::render {

// Renders voice bytes exactly as malvix::render::renderVoice renders them all at once,
// but as they come: one synthesizer carries its state from block to block,
// so the samples of all the blocks together are those of the whole, while
// memory stays that of one block.
class VoiceRenderer {
 public:
  // Throws std::invalid_argument for a rate or gain SpeakerSynth refuses.
  VoiceRenderer(int rate, double gain);

  // Appends to `out` the samples the bytes so far settle: those before the
  // first bit of the next byte, less the synthesizer's lag.
  void feed(const uint8_t* bytes, std::size_t count, std::vector<int16_t>& out);
  // Appends the samples that remain once the last byte is fed, the last
  // steps let out: then `out` has had samplesFor(bytes fed) in all.
  void finish(std::vector<int16_t>& out);

  // How many samples `bytes` voice bytes last at `rate`: the samples whose
  // time n / rate is before the end of the last bit. Exact for any byte count
  // up to 2^50.
  static uint64_t samplesFor(uint64_t bytes, int rate);

 private:
  // Appends what the synthesizer renders up to `clock`, less the lag it drops.
  void take(std::size_t from, std::vector<int16_t>& out);

  malvix::render::SpeakerSynth synth_;
  uint64_t clock_ = 0;   // the time of the next bit, in PIT clocks
  std::size_t lag_ = 0;  // lag samples still to drop from the front
};

}  // namespace malvix::render
