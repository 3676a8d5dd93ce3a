// Voice bytes written as an audio file other than WAV, through libsndfile:
// their sound rendered exactly as voi2wav renders it, at voi2wav's rate. A
// FLAC file also carries the bytes themselves (lib/render/voice_chunk.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace malvix::audio {

enum class SoundFormat {
  kFlac,  // 16-bit FLAC, with the voice bytes in an APPLICATION block
  kOgg,   // Ogg Vorbis
  kAiff,  // 16-bit AIFF
};

// Writes `voice` to `fd` at its present position as a file of `format`.
// False with `error` set when libsndfile cannot make it or a write fails.
bool writeVoiceSound(int fd, std::span<const uint8_t> voice, SoundFormat format,
                     std::string& error);

}  // namespace malvix::audio
