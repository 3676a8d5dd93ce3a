/*
 * Makes an input file into voice bytes held in an anonymous memory file. There are two ways:
 * keepVoiceBits copies the voice bits a file carries, and encodeAudio encodes the file's sound.
 * Both cap what is written at `mostKept` bytes, but both report the full voice length and its
 * duration. The memory file stays owned by an OwnedDescriptor until the last step succeeds, so
 * every early return closes it.
 */
#include "host/app/audio_conversion.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "lib/cli/progress.hpp"
#include "lib/convert/audio_to_voice.hpp"
#include "lib/encode/encode.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/owned_descriptor.hpp"
#include "lib/files/write_all.hpp"
#include "platform/api/voice_format.hpp"

namespace host {
namespace {

namespace convert = malvix::convert;
namespace encode = malvix::encode;
namespace files = malvix::files;
using malvix::cli::Progress;

// How long `bytes` of voice play, in milliseconds, rounded.
uint64_t voiceMilliseconds(uint64_t bytes) {
  constexpr uint64_t kClocksPerByte =
      uint64_t{pc::kVoiceClocksPerSample} * pc::kVoiceSamplesPerByte;
  // Adding half the divisor before dividing rounds to the nearest millisecond instead of down.
  return (bytes * kClocksPerByte * 1000 + pc::kPitInputHz / 2) / pc::kPitInputHz;
}

// How long the sound read lasts, in milliseconds, rounded.
uint64_t audioMilliseconds(const convert::AudioRead& input) {
  const auto rate = static_cast<uint64_t>(input.rate);
  // The same rounding: 1000 frames at 44100 Hz give (1,000,000 + 22,050) / 44,100 = 23, where
  // 22.68 is exact.
  return (static_cast<uint64_t>(input.framesRead) * 1000 + rate / 2) / rate;
}

}  // namespace

std::optional<ConvertedAudio> keepVoiceBits(int fd, uint64_t mostKept) {
  const std::optional<std::vector<std::uint8_t>> bits = convert::carriedVoiceBits(fd);
  // Nullopt here means the file carries no voice bits, so the caller encodes its sound instead.
  if (!bits) return std::nullopt;
  files::OwnedDescriptor memory{::memfd_create("malvix-voice-bits", MFD_CLOEXEC)};
  const std::span<const std::uint8_t> kept =
      std::span(*bits).first(static_cast<std::size_t>(std::min<uint64_t>(bits->size(), mostKept)));
  std::string error;
  // Failing to create or fill the memory file also gives nullopt, without an error text.
  if (memory.fd < 0 || !files::writeAll(memory.fd, kept, error)) return std::nullopt;
  // The sound was rendered from these bits: it lasts as long as they play.
  return ConvertedAudio{memory.release(), true, bits->size(), voiceMilliseconds(bits->size())};
}

std::optional<ConvertedAudio> encodeAudio(const std::string& path, const std::string& name,
                                          uint64_t mostKept, Progress* progress,
                                          std::string& error) {
  files::OwnedDescriptor memory{::memfd_create("malvix-converted", MFD_CLOEXEC)};
  if (memory.fd < 0) {
    error = files::errorText(errno);
    return std::nullopt;
  }
  ConvertedAudio converted;
  try {
    std::size_t frames = 0;
    const std::optional<convert::AudioRead> input = convert::readAudio(
        path, encode::EncodeOptions{}, "malvix: reading " + name, progress, frames, error);
    if (!input) return std::nullopt;
    const std::size_t samples = input->encoder->length();
    // An input that decodes to no samples is refused rather than handed on as an empty recording.
    if (samples == 0) {
      error = "it holds no audio";
      return std::nullopt;
    }
    // Rounds up, so a final partly filled byte counts: with N samples per byte, N + 1 samples make
    // 2 bytes.
    converted.voiceBytes = (samples + pc::kVoiceSamplesPerByte - 1) / pc::kVoiceSamplesPerByte;
    converted.audioMilliseconds = audioMilliseconds(*input);
    const std::string encoding = "malvix: encoding " + name;
    const convert::Encoded encoded =
        convert::encodeInto(*input->encoder, memory.fd, mostKept, encoding, progress, error);
    // All encoded: the line ends at 100 %; else it is erased.
    convert::endProgress(progress, encoding, encoded, encoded.written);
    if (!encoded.written) return std::nullopt;
  } catch (const std::exception& e) {
    // The step's line erased: why the work stopped takes its place.
    if (progress != nullptr) progress->clear();
    // The exception's text becomes the error the caller shows.
    error = e.what();
    return std::nullopt;
  }
  // Ownership leaves the guard only now, so every return above closes the memory file.
  converted.fd = memory.release();
  return converted;
}

}  // namespace host
