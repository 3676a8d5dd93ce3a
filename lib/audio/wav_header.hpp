// What a WAV file's header says of it, read from its first bytes without
// libsndfile: for saying in the user's words why libsndfile refuses a file
// (a sample rate of 0), and that a file ends before the sound its header
// promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace malvix::audio {

// How many of a file's first bytes are read for its header: enough for the
// chunks that usually come before the sound.
inline constexpr std::size_t kWavHeadBytes = 65536;

struct WavHeader {
  std::optional<uint16_t> channels;    // from its format chunk, when that is there
  std::optional<uint32_t> sampleRate;  // the same
  std::optional<uint64_t> dataStart;   // where the sound's bytes begin, when found
  // How many the header says there are: none when it says the size is
  // unknown (0xFFFFFFFF without ds64, as on a pipe).
  std::optional<uint64_t> dataBytes;
};

// The header of a RIFF, RF64 or BW64 WAV file whose first bytes are `head`,
// as far as `head` holds it (the sound chunk's size from ds64 in RF64 and
// BW64); nullopt when `head` does not begin a WAV file.
std::optional<WavHeader> readWavHeader(std::span<const uint8_t> head);

// Why the header cannot describe any sound, in the user's words ("it gives
// no sample rate"), or an empty string.
std::string wavHeaderDamage(const WavHeader& header);

// How many bytes of the sound the header promises lie beyond the end of a
// file of `fileSize` bytes: 0 when they are all there, or the sound chunk
// or its size is not known.
uint64_t wavBytesMissing(const WavHeader& header, uint64_t fileSize);

}  // namespace malvix::audio
