// The voice bits a rendered file was made from, carried in the file beside
// its sound, so that opening the file again gives back exactly those bits
// instead of an encoding of the sound (docs/VOICE_CHUNK.md). In a WAV file
// a RIFF chunk "mvox"; in a FLAC file an APPLICATION block with the same
// id. Readers that do not know it skip it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace malvix::render {

// The chunk's id in a WAV file, and the APPLICATION id in a FLAC file.
inline constexpr char kVoiceChunkId[] = "mvox";
inline constexpr uint16_t kVoiceChunkVersion = 1;
// The body's head before the voice bytes.
inline constexpr std::size_t kVoiceChunkHeadSize = 32;
// The most voice bytes a chunk holds: its 32-bit size, below the 0xFFFFFFFF
// streams use for "unknown".
inline constexpr uint64_t kVoiceChunkMaxBytes = 0xFFFFFFFEull - kVoiceChunkHeadSize - 1;

// What the sound beside the voice bytes was rendered as: its rate, length
// and check. A reader takes the voice bytes only when the sound still is
// that (an editor that kept the chunk but changed the sound).
struct RenderedAs {
  uint32_t rate = 0;
  uint64_t frames = 0;
  // CRC-32 of the samples: of a WAV's data chunk bytes; of a FLAC's
  // STREAMINFO MD5 signature of its samples. 0 for none given.
  uint32_t check = 0;
};

// CRC-32 (as zlib's crc32) of `bytes` continued from `crc`.
uint32_t crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

// The body's head for `count` voice bytes rendered as `as`, little-endian:
// version (u16), head size (u16), the player's PIT clocks a voice sample
// (u32), the sound's rate (u32), its check (u32), its frames (u64), the
// count (u64).
std::vector<uint8_t> voiceChunkHead(uint64_t count, RenderedAs as);
// The whole WAV chunk: id, size, head, the bytes and the pad byte of an odd size.
std::vector<uint8_t> wavVoiceChunk(std::span<const uint8_t> voice, RenderedAs as);
// The bytes a WAV chunk of `count` voice bytes takes, id and pad included.
uint64_t wavVoiceChunkSize(uint64_t count);

// A body read back: what it says it was rendered as, and its voice bytes.
struct VoiceChunk {
  RenderedAs as;
  std::vector<uint8_t> voice;
};
// Reads a body (the head and the bytes); nullopt when it is not one of a
// version this program reads, or is cut short.
std::optional<VoiceChunk> parseVoiceChunk(std::span<const uint8_t> body);

// The voice bytes a WAV (RIFF or RF64) or FLAC file's bytes carry, when it
// holds a chunk whose rendering matches its sound (rate and length); else
// nullopt, and the file is only sound.
std::optional<std::vector<uint8_t>> voiceBitsOfFile(std::span<const uint8_t> file);
// The same, for the regular file open as `fd`, its chunks' heads read where
// they are (the position is left as it was); nullopt also for a file that
// is not regular or cannot be read.
std::optional<std::vector<uint8_t>> voiceBitsOfFile(int fd);

// `flac` (a whole FLAC file's bytes) with an APPLICATION block carrying
// `voice` put after its last metadata block, its check taken from the
// file's STREAMINFO; `flac` as it was, false, when
// it is not a FLAC file or the block would pass FLAC's 24-bit length.
bool addFlacVoiceBlock(std::vector<uint8_t>& flac, std::span<const uint8_t> voice, RenderedAs as);

}  // namespace malvix::render
