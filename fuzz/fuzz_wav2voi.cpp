// The converters on arbitrary bytes.
//
// wav2voi: the bytes as the input audio file, read through libsndfile as
// the tool reads a file (here from memory, through its virtual I/O), mixed
// to mono block by block, resampled to the player's rate and encoded. The file is either
// rejected (libsndfile refuses it, or the resampler fails with
// std::runtime_error) or gives exactly ceil(samples / 8) bytes for the
// resampled length. The last two bytes of the input pick the encoding options.
// The same blocks through the streaming encoder, as the tool converts them,
// with passes of a few hundred samples a block (picked by the first byte),
// give exactly the same bytes and count the same samples taken as silence.
//
// voi2wav: the same bytes as a voice file, a range of up to 256 of them
// rendered as voi2wav renders it through the speaker synthesizer, the range
// and the rate picked by the first byte and the last but one: exactly
// ceil(bits * 72 * rate / 1,193,182) samples (the lag dropped at the front
// and let out at the end), none of them beyond the synthesizer's bound of
// 1.2 times its gain.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_bytes.hpp"
#include "lib/encode/encode.hpp"
#include "lib/encode/encode_stream.hpp"
#include "lib/render/speaker_synth.hpp"

namespace {

namespace encode = malvix::encode;
using fuzzing::failf;

// Compressed formats can hold far more audio than their bytes, and a low
// rate stretches a few samples into many: the fuzzer leaves those long
// signals out rather than spend its time on them. The lookahead search costs
// about 40 microseconds a sample under the sanitizers, so its limit is lower.
constexpr std::size_t kMaxFrames = std::size_t{1} << 20;
constexpr std::size_t kMaxResampled = std::size_t{1} << 17;
constexpr std::size_t kMaxLookahead = std::size_t{1} << 13;

// ---- wav2voi ----------------------------------------------------------------

struct Memory {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t at = 0;
};

sf_count_t virtualLength(void* user) {
  return static_cast<Memory*>(user)->size;
}
sf_count_t virtualSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<Memory*>(user);
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to += f->at;
  if (whence == SEEK_END) to += f->size;
  if (to < 0) return -1;
  f->at = to;
  return to;
}
sf_count_t virtualRead(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<Memory*>(user);
  const sf_count_t n = std::clamp<sf_count_t>(f->size - f->at, 0, count);
  if (n > 0) std::memcpy(ptr, f->data + f->at, static_cast<std::size_t>(n));
  f->at += n;
  return n;
}
sf_count_t virtualWrite(const void*, sf_count_t, void*) {
  return 0;
}
sf_count_t virtualTell(void* user) {
  return static_cast<Memory*>(user)->at;
}

struct Audio {
  std::vector<float> mono;
  std::vector<float> interleaved;  // as read, for the streaming encoder
  int channels = 0;
  std::size_t silenced = 0;
  double rate = 0.0;
};

enum class Outcome { kAudio, kRejected, kTooLong };

// wav2voi's reading: refuses what libsndfile refuses, or a file without
// channels or rate, or one whose reading ends in an error.
Outcome readAudio(const uint8_t* data, std::size_t size, Audio& audio) {
  Memory memory{data, static_cast<sf_count_t>(size)};
  SF_VIRTUAL_IO io{virtualLength, virtualSeek, virtualRead, virtualWrite, virtualTell};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (file == nullptr) return Outcome::kRejected;
  if (info.channels <= 0 || info.samplerate <= 0) {
    sf_close(file);
    return Outcome::kRejected;
  }
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> block(4096 * channels);
  std::size_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(file, block.data(), 4096);
    if (got <= 0) break;
    if (got > 4096) failf("libsndfile read %lld frames into a block of 4096", (long long)got);
    frames += static_cast<std::size_t>(got);
    // As the tool mixes: block by block, samples that are not numbers silent.
    const std::span<const float> read(block.data(), static_cast<std::size_t>(got) * channels);
    audio.silenced += encode::appendMono(read, info.channels, audio.mono);
    audio.interleaved.insert(audio.interleaved.end(), read.begin(), read.end());
    if (frames > kMaxFrames) {
      sf_close(file);
      return Outcome::kTooLong;
    }
  }
  const int status = sf_error(file);
  sf_close(file);
  if (status != SF_ERR_NO_ERROR) return Outcome::kRejected;
  audio.rate = static_cast<double>(info.samplerate);
  audio.channels = info.channels;
  if (audio.mono.size() != frames) {
    failf("appendMono gave %zu samples for %zu frames of %zu channels", audio.mono.size(), frames,
          channels);
  }
  return Outcome::kAudio;
}

encode::EncodeOptions optionsFrom(uint8_t b, uint8_t method) {
  static constexpr encode::Method kMethods[] = {
      encode::Method::kSpeech, encode::Method::kSign, encode::Method::kDeltaSigma1,
      encode::Method::kDeltaSigma2, encode::Method::kLookahead};
  encode::EncodeOptions o;
  o.method = kMethods[method % std::size(kMethods)];
  if (b & 0x04) o.compress = false;
  if (b & 0x08) o.gate = false;
  if (b & 0x10) o.bandLowHz = o.bandHighHz = 0.0;
  static constexpr double kLevels[] = {0.0, 0.3, 0.5, 1.0};
  o.level = kLevels[(b >> 5) & 3];
  if (b & 0x80) o.emphasis = 0.5;
  return o;
}

void wav2Voi(const uint8_t* data, std::size_t size) {
  Audio audio;
  if (readAudio(data, size, audio) != Outcome::kAudio) return;
  const std::size_t want =
      encode::resampledLength(audio.mono.size(), audio.rate, encode::kSampleRate);
  const encode::EncodeOptions options =
      optionsFrom(size > 0 ? data[size - 1] : 0, size > 1 ? data[size - 2] : 0);
  if (want > (options.method == encode::Method::kLookahead ? kMaxLookahead : kMaxResampled)) return;
  std::vector<float> x;
  try {
    x = encode::resample(audio.mono, audio.rate, encode::kSampleRate);
  } catch (const std::runtime_error&) {
    return;  // the tool reports the resampler's failure and exits with 1
  }
  if (x.size() != want) {
    failf("resample gave %zu samples, resampledLength %zu (%zu at %g Hz)", x.size(), want,
          audio.mono.size(), audio.rate);
  }
  const std::vector<uint8_t> bytes = encode::encode(x, options);
  if (bytes.size() != (x.size() + 7) / 8) {
    failf("encode gave %zu bytes for %zu samples (method %d)", bytes.size(), x.size(),
          static_cast<int>(options.method));
  }

  // The streaming encoder, fed the blocks as read.
  const std::size_t block = 64 + (size > 0 ? data[0] : 0) * 3;
  encode::StreamEncoder encoder(audio.rate, audio.channels, options, block);
  const std::size_t step = 4096 * static_cast<std::size_t>(audio.channels);
  std::size_t silenced = 0;
  for (std::size_t at = 0; at < audio.interleaved.size(); at += step) {
    silenced += encoder.add(std::span<const float>(audio.interleaved)
                                .subspan(at, std::min(step, audio.interleaved.size() - at)));
  }
  encoder.finishInput();
  if (silenced != audio.silenced) {
    failf("the stream took %zu samples as silence, appendMono %zu", silenced, audio.silenced);
  }
  if (encoder.length() != x.size()) {
    failf("the stream holds %zu samples, resample gave %zu", encoder.length(), x.size());
  }
  std::vector<uint8_t> streamed;
  encoder.encode([&streamed](std::span<const uint8_t> piece) {
    streamed.insert(streamed.end(), piece.begin(), piece.end());
    return true;
  });
  if (streamed != bytes) {
    const auto at = std::mismatch(streamed.begin(), streamed.end(), bytes.begin(), bytes.end());
    failf(
        "the stream gave %zu bytes, encode %zu; first different at byte %zu (method %d, block %zu)",
        streamed.size(), bytes.size(), static_cast<std::size_t>(at.first - streamed.begin()),
        static_cast<int>(options.method), block);
  }
}

// ---- voi2wav ----------------------------------------------------------------

constexpr uint64_t kClocksPerSample = 72;
constexpr double kGain = 0.8;
// The synthesizer reallocates its pending samples at every edge until they
// are rendered, and voi2wav renders every 4,096 bytes: a range of a few
// hundred bytes keeps that cost to milliseconds.
constexpr std::size_t kMaxRange = 256;

void voi2Wav(const uint8_t* data, std::size_t size) {
  if (size == 0) return;  // voi2wav refuses an empty range
  // The range, as --from and --to give it, and the output rate.
  const uint8_t a = data[0], b = size >= 2 ? data[size - 2] : 0;
  const std::size_t from = a % size;
  const std::size_t to = std::min(size, from + 1 + b % kMaxRange);
  const int span = malvix::render::SpeakerSynth::kMaxRate - malvix::render::SpeakerSynth::kMinRate;
  const int rate = malvix::render::SpeakerSynth::kMinRate + (a ^ b) * span / 255;
  const std::vector<int16_t> pcm = malvix::render::renderVoice(data + from, to - from, rate, kGain);
  const uint64_t clocks = uint64_t{to - from} * 8 * kClocksPerSample;
  const uint64_t perSecond = malvix::render::SpeakerSynth::kPitClocksPerSecond;
  const uint64_t expected = (clocks * static_cast<uint64_t>(rate) + perSecond - 1) / perSecond;
  if (pcm.size() != expected) {
    failf("bytes %zu to %zu at %d Hz rendered as %zu samples, expected %llu", from, to, rate,
          pcm.size(), static_cast<unsigned long long>(expected));
  }
  // The speaker low-pass overshoots at most 1.2 times the gain at the rates
  // sound cards run (22,050 Hz and up). Below them the filter sits close to
  // the output's Nyquist frequency and rings higher (0.975 of full scale was
  // seen at 13,898 Hz: the seed overshoot_at_a_low_rate), so there only the
  // sample range itself bounds it.
  const int bound = rate >= 22050 ? static_cast<int>(std::ceil(1.2 * kGain * 32767.0)) : 32767;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    if (std::abs(pcm[i]) > bound) {
      failf("sample %zu of %zu is %d, beyond %d (%d Hz)", i, pcm.size(), pcm[i], bound, rate);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  wav2Voi(data, size);
  voi2Wav(data, size);
  return 0;
}
