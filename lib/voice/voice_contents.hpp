// What a voice file holds: its length, its first bytes and how many of its
// samples are at 1, read only as far as they are asked for. A regular
// file's length is its size, and only its data is read for the samples
// (a hole in a sparse file reads as zeros); a stream is read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace malvix::voice {

struct VoiceContents {
  uint64_t bytes = 0;
  uint64_t ones = 0;          // samples at 1, when they were counted
  std::vector<uint8_t> head;  // its first bytes, up to kKindHeadBytes
};

// Samples at 1 in `bytes` (eight a byte).
uint64_t onesIn(std::span<const uint8_t> bytes);

// What the file open as `fd` holds from where it stands to its end, the
// samples at 1 counted when `countOnes`; `fd` is left at its end, as
// reading it through leaves it. False with `code` (errno's) set when a read
// fails.
bool readVoiceContents(int fd, bool countOnes, VoiceContents& contents, int& code);

}  // namespace malvix::voice
