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

#include "lib/audio/audio_reader.hpp"
#include "lib/cli/progress.hpp"
#include "lib/encode/encode.hpp"
#include "lib/encode/encode_stream.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/owned_descriptor.hpp"
#include "lib/files/write_all.hpp"
#include "lib/render/voice_chunk.hpp"
#include "platform/api/voice_format.hpp"

namespace host {
namespace {

namespace audio = malvix::audio;
namespace encode = malvix::encode;
namespace files = malvix::files;
using malvix::tools::Progress;

// How long `bytes` of voice play, in milliseconds, rounded.
uint64_t voiceMilliseconds(uint64_t bytes) {
  constexpr uint64_t kClocksPerByte =
      uint64_t{pc::kVoiceClocksPerSample} * pc::kVoiceSamplesPerByte;
  return (bytes * kClocksPerByte * 1000 + pc::kPitInputHz / 2) / pc::kPitInputHz;
}

// The progress line while reading: the share read where the length is
// known, else the sound read.
std::string readingText(const std::string& label, std::size_t read, const SF_INFO& info) {
  if (info.seekable != 0 && info.frames > 0 && info.frames < SF_COUNT_MAX) {
    return Progress::text(label, read, static_cast<uint64_t>(info.frames));
  }
  char seconds[48];
  std::snprintf(seconds, sizeof seconds, "  %.1f s of sound",
                static_cast<double>(read) / static_cast<double>(info.samplerate));
  return label + seconds;
}

void showWhenDue(Progress* progress, const std::string& text) {
  if (progress != nullptr && progress->due()) progress->show(text);
}

// The step's line erased: the next step's line, or why the work stopped,
// takes its place.
void eraseLine(Progress* progress) {
  if (progress != nullptr) progress->clear();
}

}  // namespace

std::optional<ConvertedAudio> keepVoiceBits(int fd, uint64_t mostKept) {
  const std::optional<std::vector<std::uint8_t>> bits = malvix::render::voiceBitsOfFile(fd);
  if (!bits || bits->empty()) return std::nullopt;
  files::OwnedDescriptor memory{::memfd_create("malvix-voice-bits", MFD_CLOEXEC)};
  const std::span<const std::uint8_t> kept =
      std::span(*bits).first(static_cast<std::size_t>(std::min<uint64_t>(bits->size(), mostKept)));
  std::string error;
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
  std::unique_ptr<encode::StreamEncoder> encoder;
  int rate = 0;
  const auto opened = [&](const SF_INFO& info) {
    rate = info.samplerate;
    encoder = std::make_unique<encode::StreamEncoder>(static_cast<double>(info.samplerate),
                                                      info.channels, encode::EncodeOptions{});
  };
  const auto take = [&](std::span<const float> interleaved) { encoder->add(interleaved); };
  std::size_t framesRead = 0;
  const std::string reading = "malvix: reading " + name;
  const auto block = [&](std::size_t read, const SF_INFO& info) {
    framesRead = read;
    showWhenDue(progress, readingText(reading, read, info));
  };
  std::size_t frames = 0;
  ConvertedAudio converted;
  try {
    const bool read = audio::readBlocks(path, frames, error, block, opened, take);
    eraseLine(progress);
    if (!read) return std::nullopt;
    encoder->finishInput();
    const std::size_t samples = encoder->length();
    if (samples == 0) {
      error = "it holds no audio";
      return std::nullopt;
    }
    converted.voiceBytes = (samples + pc::kVoiceSamplesPerByte - 1) / pc::kVoiceSamplesPerByte;
    converted.audioMilliseconds =
        (static_cast<uint64_t>(framesRead) * 1000 + static_cast<uint64_t>(rate) / 2) /
        static_cast<uint64_t>(rate);
    // The last pass ends early, after the samples that make the bytes kept.
    const uint64_t unneeded = samples - std::min<uint64_t>(samples, mostKept * 8);
    const std::string encoding = "malvix: encoding " + name;
    uint64_t kept = 0;
    uint64_t encoded = 0;  // the samples the passes make, as counted for the progress
    bool enough = false;
    const bool written = encoder->encode(
        [&](std::span<const std::uint8_t> data) {
          const auto n = static_cast<std::size_t>(std::min<uint64_t>(data.size(), mostKept - kept));
          if (!files::writeAll(memory.fd, data.first(n), error)) return false;
          kept += n;
          enough = kept == mostKept;
          return !enough;
        },
        [&](uint64_t done, uint64_t total) {
          encoded = total - unneeded;
          showWhenDue(progress, Progress::text(encoding, done, encoded));
        });
    if (!written && !enough) {
      eraseLine(progress);
      return std::nullopt;
    }
    // All encoded: the line ends at 100 %.
    if (progress != nullptr) progress->endWith(Progress::text(encoding, encoded, encoded));
  } catch (const std::exception& e) {
    eraseLine(progress);
    error = e.what();
    return std::nullopt;
  }
  converted.fd = memory.release();
  return converted;
}

}  // namespace host
