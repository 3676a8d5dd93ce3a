// The voice format: a bare stream of 1-bit samples, eight to a byte, the
// first sample in the most significant bit. The player takes one sample per
// tick of timer channel 0 counting kVoiceClocksPerSample input clocks, so
// the sample rate is the PIT's input rate divided by that count.
//
// The format is timed by the PIT, and the PIT knows nothing of the format:
// this header builds on the timer's input clock, never the other way round. It is header
// only, so the tools and the synthesiser use it without the virtual PC.
#pragma once

#include <cstdint>

#include "platform/api/hardware.hpp"

namespace pc {

// PIT input clocks per sample: the count channel 0 runs at while playing.
inline constexpr uint32_t kVoiceClocksPerSample = 72;
// 1,193,182 / 72: 16,571.97 samples a second.
inline constexpr double kVoiceSampleRate = static_cast<double>(kPitInputHz) / kVoiceClocksPerSample;
// Samples (bits) a byte.
inline constexpr uint32_t kVoiceSamplesPerByte = 8;

// The bit that holds sample k (0 to 7) of a byte: the first sample is the
// most significant bit.
constexpr uint8_t voiceSampleMask(uint32_t k) {
  return static_cast<uint8_t>(0x80u >> k);
}

}  // namespace pc
