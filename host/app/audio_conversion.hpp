// An audio file (WAV, FLAC, Ogg, ...) made into the voice file the editor
// is given, in a memory file: encoded as wav2voi encodes it by default, or,
// for a file Malvix saved, the voice bits it carries
// (lib/render/voice_chunk.hpp) taken as they are, so that saving again
// loses nothing. Only the first bytes the editor can load are kept; the
// encoding stops once it has made them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace malvix::cli {
class Progress;
}

namespace host {

struct ConvertedAudio {
  int fd = -1;                     // the memory file, for the caller to close
  bool keptVoiceBits = false;      // the bits the file carries, not an encoding of its sound
  uint64_t voiceBytes = 0;         // what all of the file makes
  uint64_t audioMilliseconds = 0;  // how long its sound lasts
};

// The voice bits the regular file open as `fd` carries, their first
// `mostKept` bytes kept; nullopt when it carries none (or they cannot be
// kept: then it is converted as any other).
std::optional<ConvertedAudio> keepVoiceBits(int fd, uint64_t mostKept);

// Encodes the audio file `path`, read a block at a time, into voice; its
// first `mostKept` bytes kept. How far reading and encoding are goes to
// `progress` (may be null), under `name`. Nullopt with `error` set when it
// cannot be read or holds no audio.
std::optional<ConvertedAudio> encodeAudio(const std::string& path, const std::string& name,
                                          uint64_t mostKept, malvix::cli::Progress* progress,
                                          std::string& error);

}  // namespace host
