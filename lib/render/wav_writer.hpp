// 16-bit mono PCM WAV files, written as the samples come.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace malvix::render {

// The most bytes of samples a RIFF file holds behind a header of
// `headerSize` bytes: its RIFF size, the bytes after the first eight, stays
// below 0xFFFFFFFF, which streams use for "unknown".
constexpr uint64_t wavRiffLimit(std::size_t headerSize) {
  return 0xFFFFFFFEull - (headerSize - 8);
}

// The plain header: RIFF, fmt and data, 44 bytes.
inline constexpr std::size_t kWavHeaderSize = 44;
// The RF64 header (EBU Tech 3306): RF64, ds64 with the 64-bit sizes, fmt
// and data, 80 bytes; and its reserved form, a RIFF header of the same size
// with a JUNK chunk where ds64 goes.
inline constexpr std::size_t kRf64HeaderSize = 80;

// The header of a file of `dataBytes` bytes of samples at `rate` Hz,
// followed by `trailerBytes` bytes of chunks after the data chunk: RIFF
// while wavRiffLimit allows, RF64 beyond. `reserved` asks for the 80-byte
// form even when RIFF holds the data (RIFF with JUNK), so that a header
// written before the size was known can be replaced in place.
std::vector<uint8_t> wavHeader(uint64_t dataBytes, int rate, bool reserved = false,
                               uint64_t trailerBytes = 0);

// The header of a stream whose length is not known: RIFF with both sizes
// 0xFFFFFFFF, which readers take as "up to the end" (libsndfile reads on to
// the end, SoX too, with a warning). `reserved` as above.
std::vector<uint8_t> wavStreamHeader(int rate, bool reserved = false);

// Writes a WAV file to a descriptor as its samples come.
class WavWriter {
 public:
  // `streamLimit`: the most bytes of samples a stream header (one that
  // cannot be rewritten) may stand for. Readers stop where its 32-bit size
  // ends, so the writer stops there too and fails rather than write samples
  // no reader would take. Tests lower it.
  explicit WavWriter(uint64_t streamLimit = wavRiffLimit(kWavHeaderSize))
      : streamLimit_(streamLimit) {}

  // Writes the header to `fd` at its present position. With `frames` known,
  // the header is final at once, RIFF or RF64 by size, and the same on a
  // file and a pipe. Unknown, it is a stream header: the reserved form on a
  // regular file, rewritten at its place by finish(), the plain one
  // elsewhere (a pipe, a FIFO, a device), left as it is.
  // `trailerBytes`: with `frames` known, the bytes of whole chunks that
  // writeTrailer() will put after the samples, counted in the header.
  bool begin(int fd, std::optional<uint64_t> frames, int rate, std::string& error,
             uint64_t trailerBytes = 0);
  // Appends samples; fails past the stream limit, having written the
  // samples up to it.
  bool write(const std::vector<int16_t>& samples, std::string& error);
  // Whether chunks may follow the samples: not behind a stream header that
  // stays as it is, whose data chunk readers take to the end.
  bool takesTrailer() const { return promised_.has_value() || headerAt_.has_value(); }
  // Appends bytes of whole chunks after the samples (the last of them
  // padded to an even size by the caller); nothing where takesTrailer()
  // is false.
  bool writeTrailer(std::span<const uint8_t> bytes, std::string& error);
  // Completes the header where it can be rewritten; fails if the frames or
  // trailer bytes written are not those promised to begin().
  bool finish(std::string& error);

  uint64_t frames() const { return frames_; }
  // CRC-32 of the sample bytes written, the voice chunk's check.
  uint32_t samplesCrc() const { return crc_; }

 private:
  uint64_t streamLimit_;
  int fd_ = -1;
  int rate_ = 0;
  std::optional<uint64_t> promised_;
  uint64_t promisedTrailer_ = 0;
  uint64_t trailer_ = 0;
  std::optional<off_t> headerAt_;  // where the header is, when it can be rewritten
  uint64_t frames_ = 0;
  uint32_t crc_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace malvix::render
