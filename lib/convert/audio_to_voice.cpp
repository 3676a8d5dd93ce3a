/*
 * Reads an audio file block by block into a stream encoder, then writes that encoding to a
 * descriptor, cut at a byte limit, with a throttled progress line for each step. Callers go
 * readAudio, then encodeInto on the returned encoder, then endProgress with its Encoded result.
 */
#include "lib/convert/audio_to_voice.hpp"

#include <algorithm>
#include <cstdio>
#include <span>

#include "lib/audio/audio_reader.hpp"
#include "lib/cli/progress.hpp"
#include "lib/files/write_all.hpp"
#include "lib/render/voice_chunk.hpp"
#include "platform/api/voice_format.hpp"

namespace malvix::convert {

using cli::Progress;

namespace {

bool lineDue(Progress* progress) {
  return progress != nullptr && progress->due();
}

// The samples of `samples` that make the first `mostKept` bytes' bits and
// the ones after them, which the last pass need not make.
uint64_t samplesUnneeded(uint64_t samples, uint64_t mostKept) {
  const uint64_t perByte = pc::kVoiceSamplesPerByte;
  // Testing against samples / perByte before multiplying keeps mostKept * perByte from
  // overflowing; kAllBytes always gives 0 here.
  return mostKept > samples / perByte ? 0 : samples - mostKept * perByte;
}

}  // namespace

std::optional<std::vector<uint8_t>> carriedVoiceBits(int fd) {
  std::optional<std::vector<uint8_t>> bits = render::voiceBitsOfFile(fd);
  // A file whose carried bits are empty counts as carrying none.
  if (!bits || bits->empty()) return std::nullopt;
  return bits;
}

std::string readingText(const std::string& label, std::size_t read, const SF_INFO& info) {
  // The length counts as known only for a seekable input with a positive frame count below
  // SF_COUNT_MAX.
  if (info.seekable != 0 && info.frames > 0 && info.frames < SF_COUNT_MAX) {
    return Progress::text(label, read, static_cast<uint64_t>(info.frames));
  }
  char seconds[48];
  std::snprintf(seconds, sizeof seconds, "  %.1f s of sound",
                static_cast<double>(read) / static_cast<double>(info.samplerate));
  return label + seconds;
}

std::optional<AudioRead> readAudio(const std::string& path, const encode::EncodeOptions& options,
                                   const std::string& label, Progress* progress,
                                   std::size_t& frames, std::string& error) {
  AudioRead input;
  const auto opened = [&](const SF_INFO& info) {
    input.rate = info.samplerate;
    input.encoder = std::make_unique<encode::StreamEncoder>(static_cast<double>(info.samplerate),
                                                            info.channels, options);
  };
  // take uses the encoder that opened creates.
  const auto take = [&](std::span<const float> interleaved) {
    input.nonFinite += input.encoder->add(interleaved);
  };
  const auto block = [&](std::size_t read, const SF_INFO& info) {
    input.framesRead = read;
    if (lineDue(progress)) progress->show(readingText(label, read, info));
  };
  const bool read = audio::readBlocks(path, frames, error, block, opened, take);
  // The next step's line, or why reading stopped, takes its place.
  if (progress != nullptr) progress->clear();
  if (!read) return std::nullopt;
  input.encoder->finishInput();
  return input;
}

Encoded encodeInto(encode::StreamEncoder& encoder, int fd, uint64_t mostKept,
                   const std::string& label, Progress* progress, std::string& error) {
  const uint64_t unneeded = samplesUnneeded(encoder.length(), mostKept);
  Encoded encoded;
  uint64_t kept = 0;
  bool enough = false;
  const bool written = encoder.encode(
      [&](std::span<const uint8_t> data) {
        // At most the bytes still missing from mostKept are written; returning false stops the
        // encoder.
        const auto n = static_cast<std::size_t>(std::min<uint64_t>(data.size(), mostKept - kept));
        if (!files::writeAll(fd, data.first(n), error)) return false;
        kept += n;
        enough = kept == mostKept;
        return !enough;
      },
      [&](uint64_t done, uint64_t total) {
        // With total 5000 and 1000 unneeded, counted is 4000 and done 2000 shows 50 %;
        // Progress::text clamps done beyond counted to 100 %.
        encoded.counted = total - unneeded;
        if (lineDue(progress)) progress->show(Progress::text(label, done, encoded.counted));
      });
  // A stop because the limit was reached counts as written, unlike a failed write.
  encoded.written = written || enough;
  return encoded;
}

void endProgress(Progress* progress, const std::string& label, const Encoded& encoded, bool done) {
  if (progress == nullptr) return;
  if (done) {
    // Passing counted as both done and total shows exactly 100 %.
    progress->endWith(Progress::text(label, encoded.counted, encoded.counted));
  } else {
    progress->clear();
  }
}

}  // namespace malvix::convert
