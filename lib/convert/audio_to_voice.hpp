// An audio file made into voice bits as wav2voi makes them, for wav2voi and
// for the editor opening an audio file: read a block at a time into the
// stream encoder (lib/encode/encode_stream.hpp), which holds the signal in
// temporary files, then encoded into a descriptor, with a progress line for
// each step; or, for a file Malvix or voi2wav rendered, the voice bits it
// carries (lib/render/voice_chunk.hpp), taken as they are.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/encode/encode.hpp"
#include "lib/encode/encode_stream.hpp"

namespace malvix::cli {
class Progress;
}

namespace malvix::convert {

// The voice bits the regular file open as `fd` carries; nullopt when it
// carries none.
std::optional<std::vector<uint8_t>> carriedVoiceBits(int fd);

// The reading's progress line, under `label`: the share read where the
// input's length is known, else the seconds of sound read.
std::string readingText(const std::string& label, std::size_t read, const SF_INFO& info);

// An audio file read into a stream encoder, whose input has ended.
struct AudioRead {
  std::unique_ptr<encode::StreamEncoder> encoder;
  std::size_t nonFinite = 0;  // samples that were not finite numbers, taken as silence
  std::size_t framesRead = 0;
  int rate = 0;  // the input's frames a second
};

// Reads `path` ("-" standard input) a block at a time into a stream
// encoder with `options`. How far it has come shows on `progress` (may be
// null) under `label`, erased once reading ends. `frames` as
// audio::readBlocks says, for the message when memory runs out. Nullopt,
// with `error` set, when the input cannot be opened or read.
std::optional<AudioRead> readAudio(const std::string& path, const encode::EncodeOptions& options,
                                   const std::string& label, cli::Progress* progress,
                                   std::size_t& frames, std::string& error);

// Every byte the encoding makes.
inline constexpr uint64_t kAllBytes = std::numeric_limits<uint64_t>::max();

// How an encoding went: whether every byte wanted was written, and the
// work its passes do as the progress line counts it, short of the samples
// the last pass need not make: the count at 100 %.
struct Encoded {
  bool written = false;
  uint64_t counted = 0;
};

// Writes to `fd` the first `mostKept` bytes of the encoding of the
// encoder's input; the last pass ends once it has made them. How far it
// has come shows on `progress` (may be null) under `label`, left for
// endProgress. `error` says why a write failed.
Encoded encodeInto(encode::StreamEncoder& encoder, int fd, uint64_t mostKept,
                   const std::string& label, cli::Progress* progress, std::string& error);

// The encoding's line at its end: at 100 % when the work is `done`, else
// erased, so that why it stopped takes its place.
void endProgress(cli::Progress* progress, const std::string& label, const Encoded& encoded,
                 bool done);

}  // namespace malvix::convert
