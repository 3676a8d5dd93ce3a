// Encoding a signal of any length in the same memory: encode()'s chain run
// as passes over a temporary file.
//
// encode() needs the whole signal at once: the filters run forwards and
// then backwards from the signal's end, the level is set by the loudest
// 0.1% of all samples, the compressor and the gate measure against the
// loudest passage of the whole signal, and the gate opens ahead of the
// sound. StreamEncoder keeps the signal at the player's rate in a spool, a
// temporary file, and runs each of those steps as a pass over it, a block
// at a time: a backward filter over the blocks from the last to the first,
// the level by two passes counting the magnitudes' bit patterns, each peak
// by a pass of its own, the gate's look ahead and its moving averages with
// delay lines. Every sample is computed with the same operations in the
// same order as encode() computes it, so the bytes are exactly encode()'s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/encode/encode.hpp"

namespace malvix::encode {

// Samples in a block of the spool: 256 KiB of floats.
inline constexpr std::size_t kStreamBlock = 65536;

// A temporary file of float samples, made in $TMPDIR (/tmp when that is not
// set) and unlinked from the start, so that it goes with the process
// however it ends. Every failure throws std::runtime_error with a message
// that names the folder.
class Spool {
 public:
  Spool();
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  std::size_t size() const { return size_; }
  void append(std::span<const float> x);
  void read(std::size_t at, std::span<float> x) const;
  void write(std::size_t at, std::span<const float> x);
  // Cuts the spool to `count` samples or extends it with zeros.
  void resize(std::size_t count);

 private:
  [[noreturn]] void fail(const char* doing, int error) const;

  int fd_ = -1;
  std::size_t size_ = 0;
  std::string where_;
};

// What the modulation by `method` costs, in passes of a conditioning
// filter over the same samples: the progress counts each pass by its cost,
// so that it moves evenly in time.
std::uint64_t modulationCost(Method method);

class StreamEncoder {
 public:
  // How far the encoding is: `done` of `total` units of work, after each
  // block of each pass.
  using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;
  // Takes the voice file's bytes in order; false stops the encoding.
  using Output = std::function<bool(std::span<const std::uint8_t>)>;

  // Input at `rate` with `channels` interleaved channels. `block` is the
  // number of samples each pass works on at a time. Throws
  // std::runtime_error when the spool or the resampler cannot be made.
  StreamEncoder(double rate, int channels, const EncodeOptions& options,
                std::size_t block = kStreamBlock);
  ~StreamEncoder();
  StreamEncoder(const StreamEncoder&) = delete;
  StreamEncoder& operator=(const StreamEncoder&) = delete;

  // Interleaved frames as read, mixed as appendMono() mixes them (a
  // trailing part of a frame is left out), resampled to kSampleRate and
  // spooled. Returns how many samples were not finite numbers, taken as
  // silence.
  std::size_t add(std::span<const float> interleaved);
  // The input has ended.
  void finishInput();
  // Samples at the player's rate, once the input has ended.
  std::size_t length() const;

  // The passes, the bytes given to `out` as the last one makes them: those
  // of encode() on the input resampled as resample() does. Once only, after
  // finishInput(). Returns false when `out` did.
  bool encode(const Output& out, const Progress& progress = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// encode() of a signal already at kSampleRate, computed as the stream
// computes it, with blocks of `block` samples. The samples are taken as
// StreamEncoder::add() takes them: one that is not a finite number is 0.
std::vector<std::uint8_t> encodeStreamed(std::span<const float> x, const EncodeOptions& options,
                                         std::size_t block = kStreamBlock);

// gateEnvelope() computed as the stream computes it, the signal given to
// the gate `piece` samples at a time.
std::vector<float> gateEnvelopeStreamed(std::span<const float> x, double rate, std::size_t piece,
                                        const steps::GateShape& shape);

}  // namespace malvix::encode
