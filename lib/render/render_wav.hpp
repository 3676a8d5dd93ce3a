// Voice bytes in memory written as a WAV file, rendered exactly as voi2wav
// renders a voice file holding them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace malvix::render {

// voi2wav's rate when none is given, and its gain: as loud as the
// synthesizer goes without ever clipping, whatever the bits.
inline constexpr int kWavDefaultRate = 44100;
inline constexpr double kWavGain = 0.8;

// Writes `count` voice bytes to `fd` at its present position as a WAV file
// of their sound at `rate`: the header with its sizes known, the samples,
// rendered a block at a time, then the bytes themselves in a voice chunk
// (lib/render/voice_chunk.hpp). False with `error` set when a write
// fails.
bool writeVoiceWav(int fd, const uint8_t* bytes, std::size_t count, int rate, std::string& error);

}  // namespace malvix::render
