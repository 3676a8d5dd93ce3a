// Turning ordinary audio into Malvix voice data and back.
//
// A voice file is a bare stream of 1-bit samples, eight to a byte, the first
// sample in the most significant bit (platform/voice_format.hpp). A 1 holds
// the PC speaker's data line high for one sample period, a 0 holds it low.
//
// Everything here is pure computation on buffers so that it can be tested
// without files; reading and writing files is left to the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/api/voice_format.hpp"

// libsoxr's resampler (<soxr.h>).
struct soxr;

namespace malvix::encode {

inline constexpr double kSampleRate = pc::kVoiceSampleRate;  // 16,571.97 Hz

// ---------------------------------------------------------------------------
// Bits and bytes.

// Packs one bit per element (zero or non-zero) into bytes, most significant
// bit first. The last byte is padded by repeating the last sample, so the
// padding adds no edge (and hence no click) to the end of the recording.
std::vector<std::uint8_t> packBits(std::span<const std::uint8_t> bits);

// The inverse of packBits: `count` samples (0 or 1), or every bit of
// `bytes` when count exceeds their number.
std::vector<std::uint8_t> unpackBits(std::span<const std::uint8_t> bytes,
                                     std::size_t count = SIZE_MAX);

// ---------------------------------------------------------------------------
// Sample-rate conversion and channel mixing.

// Averages interleaved frames of `channels` samples into one channel.
std::vector<float> mixToMono(std::span<const float> interleaved, int channels);

// Appends interleaved frames of `channels` samples to `mono` as the tool
// reads a file block by block, each frame averaged as mixToMono() does,
// except that every sample that is not a finite number (NaN, infinity) is
// taken as 0.0, silence, before its frame is averaged: through the
// conditioning filters one such sample would spread into every sample of
// the signal, and through the average into the frame's other channels. A
// trailing part of a frame is left out. Returns how many samples were taken
// as silence. `mono` grows as a vector does (reserve it first when the
// length is known); std::bad_alloc leaves it as it was.
std::size_t appendMono(std::span<const float> interleaved, int channels, std::vector<float>& mono);

// The number of samples resample() returns: the input length scaled by the
// rate ratio, rounded to the nearest whole sample; SIZE_MAX when that is
// beyond any vector (resample() then throws std::length_error).
std::size_t resampledLength(std::size_t inLen, double inRate, double outRate);

// Band-limited resampling (libsoxr, high quality), time-aligned with the
// input and exactly resampledLength() samples long. Throws
// std::runtime_error if the resampler fails. The signal goes through a
// Resampler, as a stream does.
std::vector<float> resample(std::span<const float> in, double inRate, double outRate);

// Resampling of a signal that comes in pieces of any size. It hands the
// resampler the same pieces (of 16,384 samples) and asks it for the same
// amounts whatever pieces it is given, so its samples are those of
// resample() on the whole signal. Its memory is the same for any length.
class Resampler {
 public:
  // Receives the resampled samples in order, as they come.
  using Sink = std::function<void(std::span<const float>)>;

  // Throws std::runtime_error if the resampler cannot be made, std::bad_alloc
  // when the memory for its buffers is not there.
  Resampler(double inRate, double outRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  void add(std::span<const float> in, const Sink& out);
  // The input has ended: the rest of the samples, up to resampledLength()
  // of all the input added in all, zeros where the resampler's flush falls
  // short. Samples already handed out beyond that length (possible only
  // for a few samples at extreme rates) are the caller's to drop.
  void finish(const Sink& out);

 private:
  void process(const float* in, std::size_t count, const Sink& out);

  double inRate_, outRate_;
  soxr* soxr_ = nullptr;  // null when the rates are the same
  std::vector<float> piece_;
  std::vector<float> out_;
  std::size_t taken_ = 0;  // input samples added
  std::size_t given_ = 0;  // samples handed out
};

// ---------------------------------------------------------------------------
// Encoding.

enum class Method {
  kSign,         // the sign of the signal: a zero-crossing detector
  kDeltaSigma1,  // first-order delta-sigma modulation
  kDeltaSigma2,  // second-order delta-sigma modulation
  kLookahead,    // a search for the bits whose sound through the speaker is closest
  kSpeech,       // first-order delta-sigma overdriven after pre-emphasis: the most intelligible
};

std::optional<Method> parseMethod(std::string_view name);
std::string_view methodName(Method method);

// The speech method: the first-order modulator driven at three times full
// swing after a 0.9 pre-emphasis, with no speech band-pass. Overdriven, it
// clips the loudest sounds and keeps the quiet ones far above its noise;
// the emphasis lifts the weak upper bands of speech over that noise. Chosen
// by STOI and ESTOI on speech (bench/intelligibility). With the gate it
// also shapes the editor's waveform (EncodeOptions::shown).
inline constexpr double kSpeechDrive = 3.0;
inline constexpr double kSpeechEmphasis = 0.9;

struct EncodeOptions {
  Method method = Method::kSpeech;
  // Signal conditioning applied before modulation. The filters run forwards
  // and backwards, so they shift no component in time, and each end of the
  // band is 6 dB down at its frequency with a 24 dB/octave slope.
  bool dcBlock = true;  // 20 Hz high-pass
  // The speech band-pass (300-4000 Hz by default), which kSpeech never
  // applies.
  double bandLowHz = 300.0;    // speech band-pass, low edge; 0 = off
  double bandHighHz = 4000.0;  // high edge; 0 = off
  bool compress = true;        // lift quiet passages by up to 18 dB (no effect on kSign)
  bool gate = true;            // settle the line low (silent) between words
  // With the gate, for kSpeech only: also rest the line wherever the sound
  // is 30 dB down, and lean it slightly high while a word sounds, so that
  // the editor's waveform shows the words apart from the pauses.
  bool shown = true;
  double emphasis = 0.0;  // first-order pre-emphasis coefficient, 0 = off
  // The peak level handed to the modulator, as a fraction of full swing
  // (for kSpeech, of its usual drive). Zero means the usual level for the
  // method.
  double level = 0.0;
};

// The level the modulator is driven at when EncodeOptions::level is zero.
double defaultLevel(Method method);

// `options` as the encoders carry them out: for kSpeech, no band-pass, its
// pre-emphasis unless one is given, and its level as a share of
// kSpeechDrive; other methods' options as they are, never shown.
EncodeOptions applied(const EncodeOptions& options);

namespace steps {
struct GateShape;
}

// How open the silence gate is at each sample of a filtered signal: 1
// while there is sound, 0 in pauses, with smooth transitions; with
// `shape`, a gate that follows the sound otherwise (encode_steps.hpp).
std::vector<float> gateEnvelope(std::span<const float> x, double rate,
                                const steps::GateShape& shape);
std::vector<float> gateEnvelope(std::span<const float> x, double rate);

// Turns a signal in [-1, 1] into one bit per sample (0 or 1). The signal is
// used as is: no conditioning, no gate.
std::vector<std::uint8_t> modulate(std::span<const float> x, Method method);

// The modulator of modulate() for a signal that comes in pieces: each piece
// gives the bits decided so far (the lookahead search decides a bit some
// samples later), finish() the rest. Its memory is the same for any length.
class Modulator {
 public:
  explicit Modulator(Method method);
  ~Modulator();
  Modulator(Modulator&&) noexcept;
  Modulator& operator=(Modulator&&) noexcept;

  // Appends the bits decided to `bits`. `rest`, for the lookahead search
  // only, is empty or one weight a sample: how much the line should settle
  // into silence there (1 - gate)^2.
  void add(std::span<const float> x, std::span<const float> rest, std::vector<std::uint8_t>& bits);
  void finish(std::vector<std::uint8_t>& bits);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// packBits() for bits that come in pieces.
class BitPacker {
 public:
  // Appends the bytes completed to `bytes`.
  void add(std::span<const std::uint8_t> bits, std::vector<std::uint8_t>& bytes);
  // The last byte, padded as packBits() pads it, if bits are left.
  void finish(std::vector<std::uint8_t>& bytes);

 private:
  std::uint8_t byte_ = 0;
  std::size_t used_ = 0;   // bits in byte_
  std::uint8_t last_ = 0;  // the last bit added
};

// The whole chain for a mono signal already at kSampleRate: conditioning,
// level, gate, modulation and packing. Returns the voice file's bytes.
// It needs the whole signal at once, so it cannot run on blocks as they are
// read: the filters run forwards and then backwards from the signal's end;
// the level is set by the loudest 0.1% of all samples; the compressor's
// lift and the gate's threshold are measured against the loudest passage of
// the whole signal, and the gate opens 50 ms ahead of the sound.
std::vector<std::uint8_t> encode(std::span<const float> x, const EncodeOptions& options = {});

// ---------------------------------------------------------------------------
// Decoding: what the speaker makes of the bits.

// The speaker is modelled as a gentle two-pole low-pass (the paper cone
// behind the grille) and a first-order high-pass (it cannot move air at very
// low frequencies).
struct SpeakerModel {
  double lowpassHz = 4000.0;
  double lowpassQ = 0.7071;
  double highpassHz = 80.0;
};

// Passes a signal sampled at `rate` through the speaker model.
std::vector<float> speaker(std::span<const float> x, double rate, const SpeakerModel& model = {});

// Renders `count` samples of voice data (all of them when count exceeds the
// data) as the sound leaving the speaker, sampled at `outRate`. The line is
// a square wave of +-1, so the result stays roughly within +-1.
std::vector<float> decode(std::span<const std::uint8_t> bytes, double outRate,
                          std::size_t count = SIZE_MAX, const SpeakerModel& model = {});

}  // namespace malvix::encode
