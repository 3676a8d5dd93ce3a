// Tests for what wav2voi makes of its input: samples that are not finite
// numbers, input without audio, lengths that do not fit in memory, and the
// forms of its options. The library is tested directly; what is the tool's
// own (its exit status, its messages, the output file left alone) runs the
// built wav2voi as a child process.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/encode/encode.hpp"
#include "testing/run_tool.hpp"
#include "testing/same_bytes.hpp"
#include "testing/temp_dir.hpp"

// Address and thread sanitizers reserve terabytes of address space for
// their shadow memory, so under them no limit on the address space can
// leave a program room to start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MALVIX_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define MALVIX_SHADOW_MEMORY 1
#endif
#endif

namespace {

namespace encode = malvix::encode;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Syllables of a voiced sound: the harmonics of a gliding 110-130 Hz pitch
// weighted by two formants (700 and 1200 Hz), 200 ms on and 80 ms off, the
// second channel a little quieter than the first.
std::vector<float> speechLike(double rate, std::size_t frames, int channels) {
  std::vector<float> x(frames * static_cast<std::size_t>(channels));
  double phase = 0.0;
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    const double f0 = 120.0 + 10.0 * std::sin(2.0 * std::numbers::pi * 3.0 * t);
    phase += 2.0 * std::numbers::pi * f0 / rate;
    double v = 0.0;
    for (int k = 1; k * f0 < 3500.0; ++k) {
      const double f = k * f0;
      const double weight = 1.0 / (1.0 + std::pow((f - 700.0) / 150.0, 2)) +
                            0.6 / (1.0 + std::pow((f - 1200.0) / 200.0, 2));
      v += weight * std::sin(k * phase);
    }
    const double inSyllable = std::fmod(t, 0.280);
    const double envelope =
        inSyllable < 0.200 ? std::pow(std::sin(std::numbers::pi * inSyllable / 0.200), 2) : 0.0;
    for (int c = 0; c < channels; ++c) {
      x[n * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
          static_cast<float>(0.3 * envelope * v * (c == 0 ? 1.0 : 0.8));
    }
  }
  return x;
}

std::vector<float> tone(double rate, std::size_t frames, int channels) {
  const auto ch = static_cast<std::size_t>(channels);
  std::vector<float> x(frames * ch);
  for (std::size_t n = 0; n < frames; ++n) {
    const double v = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(n) / rate);
    std::fill_n(x.begin() + static_cast<std::ptrdiff_t>(n * ch), ch, static_cast<float>(v));
  }
  return x;
}

// Two outputs byte for byte, with a failure message short enough to read:
// the first byte where they part.
using testing_support::sameBytes;

bool allAlike(const Bytes& bytes) {
  return std::adjacent_find(bytes.begin(), bytes.end(), std::not_equal_to<>()) == bytes.end();
}

// ---------------------------------------------------------------------------
// Reading: samples that are not finite numbers.

TEST(VoiInput, SamplesThatAreNotFiniteNumbersAreSilenceBeforeTheChannelsMix) {
  struct Case {
    const char* name;
    std::vector<float> interleaved;
    int channels;
    std::vector<float> mono;
    std::size_t silenced;
  };
  const Case cases[] = {
      {"mono, clean", {0.5f, -0.25f, 1.0f}, 1, {0.5f, -0.25f, 1.0f}, 0},
      {"mono, NaN", {0.5f, kNaN, 1.0f}, 1, {0.5f, 0.0f, 1.0f}, 1},
      {"mono, both infinities", {kInf, 0.5f, -kInf}, 1, {0.0f, 0.5f, 0.0f}, 2},
      // The other channel of the frame survives, halved as the mix halves it.
      {"stereo, NaN on the left", {kNaN, 0.5f, 0.25f, 0.25f}, 2, {0.25f, 0.25f}, 1},
      {"stereo, infinity on the right", {0.5f, kInf, 0.25f, 0.25f}, 2, {0.25f, 0.25f}, 1},
      {"stereo, both channels", {kNaN, -kInf, 0.25f, 0.75f}, 2, {0.0f, 0.5f}, 2},
      {"three channels", {0.3f, kNaN, 0.9f}, 3, {static_cast<float>(1.2 / 3.0)}, 1},
      {"a part frame at the end", {0.5f, 0.5f, kNaN}, 2, {0.5f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> mono = {-1.0f};  // appended to, not replaced
    EXPECT_EQ(encode::appendMono(c.interleaved, c.channels, mono), c.silenced);
    std::vector<float> expected = {-1.0f};
    expected.insert(expected.end(), c.mono.begin(), c.mono.end());
    EXPECT_EQ(mono, expected);
  }
}

TEST(VoiInput, CleanBlocksMixExactlyAsTheWholeSignalDoes) {
  for (const int channels : {1, 2, 3, 6}) {
    SCOPED_TRACE(channels);
    const std::vector<float> x = speechLike(22050.0, 10007, channels);
    std::vector<float> mono;
    const std::size_t block = 4096 * static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < x.size(); at += block) {
      const std::size_t n = std::min(block, x.size() - at);
      EXPECT_EQ(encode::appendMono(std::span(x).subspan(at, n), channels, mono), 0u);
    }
    EXPECT_EQ(mono, encode::mixToMono(x, channels));
  }
}

// One bad sample in the input, through the tool's chain (mixing, resampling,
// every method with its usual conditioning), gives exactly the bytes that
// silence in its place gives; before, the filters spread it through the
// whole signal and every byte came out alike.
TEST(VoiInput, OneSampleThatIsNotANumberCostsOnlyItsOwnPlace) {
  constexpr double kRate = 22050.0;
  constexpr std::size_t kFrames = 13230;  // 0.6 s
  const auto chain = [&](const std::vector<float>& interleaved, encode::Method method,
                         std::size_t* silenced = nullptr) {
    std::vector<float> mono;
    const std::size_t count = encode::appendMono(interleaved, 2, mono);
    if (silenced != nullptr) *silenced = count;
    encode::EncodeOptions options;
    options.method = method;
    return encode::encode(encode::resample(mono, kRate, encode::kSampleRate), options);
  };
  struct Signal {
    const char* name;
    std::vector<float> interleaved;
    std::size_t at;  // a loud sample on the left
  };
  const Signal signals[] = {
      {"speech-like", speechLike(kRate, kFrames, 2), 2 * 2216},  // the first syllable's peak
      {"tone", tone(kRate, kFrames, 2), 2 * 6620},
  };
  const encode::Method methods[] = {encode::Method::kSign, encode::Method::kDeltaSigma1,
                                    encode::Method::kDeltaSigma2, encode::Method::kLookahead};
  for (const encode::Method method : methods) {
    const Bytes quiet = chain(std::vector<float>(2 * kFrames, 0.0f), method);
    for (const Signal& signal : signals) {
      SCOPED_TRACE(::testing::Message() << encode::methodName(method) << ", " << signal.name);
      ASSERT_GT(std::fabs(signal.interleaved[signal.at]), 0.1f);
      std::vector<float> silenced = signal.interleaved;
      silenced[signal.at] = 0.0f;
      const Bytes expected = chain(silenced, method);
      ASSERT_NE(expected, quiet);
      ASSERT_FALSE(allAlike(expected));
      for (const float bad : {kNaN, kInf}) {
        SCOPED_TRACE(bad);
        std::vector<float> damaged = signal.interleaved;
        damaged[signal.at] = bad;
        std::size_t count = 0;
        const Bytes got = chain(damaged, method, &count);
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(sameBytes(got, expected));
        EXPECT_NE(got, quiet);
        EXPECT_FALSE(allAlike(got));
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Resampling: lengths and pieces.

// What resample() gave when it handed the resampler the whole signal in one
// call: its pieces must not change a bit of that.
std::vector<float> resampleInOneCall(const std::vector<float>& in, double inRate, double outRate) {
  std::vector<float> out(encode::resampledLength(in.size(), inRate, outRate));
  if (out.empty()) return out;
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_t resampler = soxr_create(inRate, outRate, 1, &error, &io, &quality, nullptr);
  EXPECT_EQ(error, nullptr);
  std::size_t done = 0;
  std::size_t odone = 0;
  soxr_process(resampler, in.data(), in.size(), nullptr, out.data(), out.size(), &odone);
  done += odone;
  while (done < out.size()) {
    soxr_process(resampler, nullptr, 0, nullptr, out.data() + done, out.size() - done, &odone);
    if (odone == 0) break;
    done += odone;
  }
  soxr_delete(resampler);
  return out;
}

TEST(VoiResample, CuttingTheInputIntoPiecesChangesNoSample) {
  // Lengths around the pieces of input (16,384 samples) and of output
  // (65,536), and rates from far below the player's to far above it.
  struct Case {
    double rate;
    std::vector<std::size_t> frames;
  };
  const std::vector<std::size_t> usual = {1, 5000, 16384, 16385, 50001};
  const Case cases[] = {
      {1.0, {1, 3, 40}}, {100.0, {1, 500, 5000}}, {8000.0, usual},  {11025.0, usual},
      {22050.0, usual},  {44100.0, usual},        {48000.0, usual}, {96000.0, usual},
  };
  for (const Case& c : cases) {
    for (const std::size_t frames : c.frames) {
      SCOPED_TRACE(::testing::Message() << frames << " at " << c.rate);
      const std::vector<float> x = speechLike(c.rate, frames, 1);
      EXPECT_EQ(encode::resample(x, c.rate, encode::kSampleRate),
                resampleInOneCall(x, c.rate, encode::kSampleRate));
    }
  }
}

TEST(VoiResample, ALengthBeyondAnyVectorIsSaidSoBeforeAllocating) {
  // 2^60 frames at 1 Hz would be 2^60 * 16571.97 samples at the player's
  // rate, 2^74: beyond any integer.
  EXPECT_EQ(encode::resampledLength(std::size_t{1} << 60, 1.0, encode::kSampleRate), SIZE_MAX);
  EXPECT_EQ(encode::resampledLength(std::size_t{1} << 40, 1.0, 2.0), std::size_t{1} << 41);
  // Only the span's length is looked at before the refusal; its one real
  // sample is never read.
  const float one = 0.0f;
  const std::span<const float> pretend(&one, std::size_t{1} << 60);
  EXPECT_THROW((void)encode::resample(pretend, 1.0, encode::kSampleRate), std::length_error);
}

// ---------------------------------------------------------------------------
// The tool.

class Wav2voiInput : public ::testing::Test {
 protected:
  using Run = testing_support::Result;

  // Runs `argv` (the program's path first) in the test's folder, its address
  // space limited to `limit` bytes when not 0.
  Run spawn(std::vector<std::string> argv, rlim_t limit = 0) const {
    return testing_support::runTool(
        {std::move(argv), dir_, -1, limit != 0 ? std::optional<rlim_t>(limit) : std::nullopt});
  }
  Run wav2voi(std::vector<std::string> args, rlim_t limit = 0) const {
    args.insert(args.begin(), WAV2VOI_BINARY);
    return spawn(std::move(args), limit);
  }

  static std::string slurp(const fs::path& path) { return testing_support::slurp(path); }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }
  static long lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

  // A WAV file made by hand: a PCM format chunk, then a data chunk whose
  // header says `claimed` bytes, followed by `data`.
  static void writeWav(const fs::path& path, int rate, int channels, int bits,
                       std::uint32_t claimed, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&](std::uint32_t v) {
      for (int i = 0; i < 2; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto align = static_cast<std::uint32_t>(channels * bits / 8);
    out.write("RIFF", 4);
    u32(claimed > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : 36 + claimed);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint32_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * align);
    u16(align);
    u16(static_cast<std::uint32_t>(bits));
    out.write("data", 4);
    u32(claimed);
    out << data;
  }
  // 16-bit samples of a 440 Hz tone, as a data chunk's bytes.
  static std::string pcm16(int rate, int frames) {
    std::string data;
    for (int n = 0; n < frames; ++n) {
      const auto v = static_cast<std::uint16_t>(
          static_cast<std::int16_t>(12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * n / rate)));
      data += static_cast<char>(v & 0xFF);
      data += static_cast<char>(v >> 8);
    }
    return data;
  }

  // A 32-bit float WAV file written through libsndfile.
  static void writeFloatWav(const fs::path& path, int rate, int channels,
                            const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
    sf_close(file);
  }

  testing_support::TempDir temp_;
  fs::path dir_ = temp_.path();
};

// A file with no audio frames (a valid header and nothing after it, or a
// damaged one whose data never came) is refused: no empty voice file, and
// an existing output is left as it was.
TEST_F(Wav2voiInput, InputWithoutAudioIsRefusedAndWritesNothing) {
  struct Case {
    const char* name;
    int rate, channels, bits;
    std::uint32_t claimed;
    std::string data;
  };
  const Case cases[] = {
      {"no frames", 8000, 1, 16, 0, ""},
      {"200 bytes promised, none there", 8000, 1, 16, 200, ""},
      {"one byte of a two-byte frame", 8000, 1, 16, 1, std::string(1, '\x10')},
      {"half a frame of stereo", 44100, 2, 16, 2, std::string(2, '\x10')},
      // 1/44100 s: less than half a sample at the player's rate.
      {"one frame at 44.1 kHz", 44100, 1, 16, 2, pcm16(44100, 1)},
  };
  const fs::path kept = dir_ / "kept.voi";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = dir_ / "in.wav", out = dir_ / "out.voi";
    writeWav(in, c.rate, c.channels, c.bits, c.claimed, c.data);
    std::ofstream(kept) << "previous contents";
    const std::vector<std::string> before = listing();
    const std::string message = "wav2voi: no audio in " + in.string() + "\n";

    Run run = wav2voi({in.string(), out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(listing(), before);

    run = wav2voi({"--method=ds2", in.string(), kept.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(slurp(kept), "previous contents");
    EXPECT_EQ(listing(), before);

    run = wav2voi({"--compare", in.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
    EXPECT_TRUE(run.out.empty());
  }
  // Two frames at 8 kHz last two samples at the player's rate: audio.
  const fs::path in = dir_ / "two.wav", out = dir_ / "two.voi";
  writeWav(in, 8000, 1, 16, 4, pcm16(8000, 2));
  const Run run = wav2voi({in.string(), out.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::file_size(out), 1u);
}

// A float file with samples that are not numbers converts as if they were
// silence, and says how many there were, once.
TEST_F(Wav2voiInput, SamplesThatAreNotNumbersInAFloatFileAreTakenAsSilence) {
  constexpr int kRate = 22050;
  const std::vector<float> clean = speechLike(kRate, 13230, 1);
  struct Case {
    const char* name;
    std::vector<std::size_t> at;
    std::vector<float> values;
    const char* method;
    std::string said;  // after "wav2voi: IN: "
  };
  const Case cases[] = {
      {"one NaN", {2216}, {kNaN}, "sign", "1 sample that is not a finite number was"},
      {"one NaN, lookahead",
       {2216},
       {kNaN},
       "lookahead",
       "1 sample that is not a finite number was"},
      {"NaN and both infinities",
       {2216, 3000, 9000},
       {kNaN, kInf, -kInf},
       "ds1",
       "3 samples that are not finite numbers were"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> damaged = clean, silenced = clean;
    for (std::size_t i = 0; i < c.at.size(); ++i) {
      damaged[c.at[i]] = c.values[i];
      silenced[c.at[i]] = 0.0f;
    }
    const fs::path bad = dir_ / "bad.wav", zero = dir_ / "zero.wav";
    writeFloatWav(bad, kRate, 1, damaged);
    writeFloatWav(zero, kRate, 1, silenced);
    const std::string method = std::string("--method=") + c.method;

    const Run run = wav2voi({method, bad.string(), (dir_ / "bad.voi").string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "wav2voi: " + bad.string() + ": " + c.said + " taken as silence\n");
    const Run reference = wav2voi({method, zero.string(), (dir_ / "zero.voi").string()});
    ASSERT_EQ(reference.status, 0) << reference.err;
    EXPECT_TRUE(reference.err.empty()) << reference.err;
    const std::string got = slurp(dir_ / "bad.voi");
    EXPECT_TRUE(sameBytes(got, slurp(dir_ / "zero.voi")));
    EXPECT_FALSE(allAlike(Bytes(got.begin(), got.end())));
  }
}

// A header claiming 4 GiB of data with 100 frames behind it: from a file
// (libsndfile holds the claim against the file's size) and from a pipe
// (where the claim is all there is), the frames that are there convert and
// nothing the size of the claim is asked for.
TEST_F(Wav2voiInput, AHeaderClaimingFourGibibytesGivesTheAudioThatIsThere) {
  const fs::path in = dir_ / "claims.wav", out = dir_ / "out.voi", direct = dir_ / "direct.voi";
  writeWav(in, 8000, 1, 16, 0xFFFFFFF0u, pcm16(8000, 100));
  writeWav(dir_ / "honest.wav", 8000, 1, 16, 200, pcm16(8000, 100));
  ASSERT_EQ(wav2voi({(dir_ / "honest.wav").string(), direct.string()}).status, 0);
  // 100 frames at 8 kHz are 207.1 samples at the player's rate: 26 bytes.
  ASSERT_EQ(fs::file_size(direct), 26u);

  Run run = wav2voi({in.string(), out.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.signal, 0);
  EXPECT_TRUE(sameBytes(slurp(out), slurp(direct)));
  fs::remove(out);

  const std::string command =
      "cat '" + in.string() + "' | '" WAV2VOI_BINARY "' /dev/stdin '" + out.string() + "'";
  run = spawn({"/bin/sh", "-c", command});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.signal, 0);
  EXPECT_TRUE(sameBytes(slurp(out), slurp(direct)));
}

// A conversion takes the same memory for any length: five minutes, whose
// signal alone is 20 MB at the player's rate (the whole-signal encoder took
// several times that), convert within an address space of 32 MB. --compare,
// which holds the whole signal, says when memory runs out in one line and
// ends with status 1, whichever allocation fails: the signal's room as the
// file is read (here a sparse file of a real 4 GiB), the resampled signal,
// the encodings.
TEST_F(Wav2voiInput, ConversionFitsInLittleMemoryAndCompareSaysWhenItDoesNot) {
#ifdef MALVIX_SHADOW_MEMORY
  GTEST_SKIP() << "the sanitizer's shadow memory leaves no room under a limit on the address "
                  "space";
#else
  // A tone at 8 kHz, 8 bits: 20 minutes are 9.6 MB to read, some 38 MB as
  // floats, 80 MB at the player's rate, several times that to encode.
  const auto write_minutes = [](const fs::path& path, int minutes) {
    std::string second;
    for (int n = 0; n < 8000; ++n) {
      second += static_cast<char>(128 + std::lround(100.0 * std::sin(n * std::numbers::pi / 9.0)));
    }
    std::string data;
    for (int s = 0; s < 60 * minutes; ++s) data += second;
    writeWav(path, 8000, 1, 8, static_cast<std::uint32_t>(data.size()), data);
  };
  const fs::path five = dir_ / "five.wav", out = dir_ / "out.voi";
  write_minutes(five, 5);
  Run run = wav2voi({five.string(), out.string()}, rlim_t{32} << 20);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  // 2,400,000 frames at 8 kHz: 4,971,591 samples at the player's rate.
  EXPECT_EQ(fs::file_size(out),
            (encode::resampledLength(2400000, 8000.0, encode::kSampleRate) + 7) / 8);

  const fs::path minutes = dir_ / "minutes.wav";
  write_minutes(minutes, 20);
  const fs::path sparse = dir_ / "sparse.wav";
  writeWav(sparse, 8000, 1, 16, 0xFFFFFFF0u, "");
  fs::resize_file(sparse, 44 + std::uintmax_t{0xFFFFFFF0u});
  struct Case {
    const fs::path& in;
    rlim_t megabytes;
    const char* frames;
  };
  const Case cases[] = {
      {sparse, 64, "2147483640"},  // the frames' room, 8 GiB, before reading one
      {minutes, 32, "9600000"},    // the same, 38 MB, for a file that is all there
      {minutes, 96, "9600000"},    // the resampled signal, 80 MB more
      {minutes, 192, "9600000"},   // the encodings
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in.filename() << " in " << c.megabytes << " MB");
    run = wav2voi({"--compare", c.in.string()}, c.megabytes << 20);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "wav2voi: not enough memory for " + c.in.string() + " (" + c.frames + " frames)\n");
  }
#endif
}

TEST_F(Wav2voiInput, MethodAndLevelTakeTheirValueEitherWay) {
  const fs::path in = dir_ / "tone.wav";
  writeWav(in, 8000, 1, 16, 4000, pcm16(8000, 2000));
  const std::string wav = in.string(), out = (dir_ / "out.voi").string();
  struct Same {
    std::vector<std::string> spaced, joined;
  };
  const Same same[] = {
      {{"--method", "lookahead", wav, out}, {"--method=lookahead", wav, out}},
      {{wav, "--level", "0.3", "--method", "ds2", out}, {wav, "--level=0.3", "--method=ds2", out}},
      {{wav, out, "--method", "ds1"}, {wav, out, "--method=ds1"}},
  };
  for (const Same& c : same) {
    SCOPED_TRACE(::testing::PrintToString(c.spaced));
    Run run = wav2voi(c.joined);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = slurp(out);
    fs::remove(out);
    run = wav2voi(c.spaced);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(sameBytes(slurp(out), expected));
    fs::remove(out);
  }
  // The levels differ, and so do the bytes: the value was not ignored.
  ASSERT_EQ(wav2voi({"--method=ds1", "--level", "0.2", wav, out}).status, 0);
  const std::string low = slurp(out);
  ASSERT_EQ(wav2voi({"--method=ds1", "--level", "0.9", wav, out}).status, 0);
  EXPECT_NE(slurp(out), low);
  fs::remove(out);

  struct Refused {
    std::vector<std::string> args;
    std::string line;
  };
  const Refused refused[] = {
      {{"--level", "2", wav, out}, "wav2voi: --level 2: not in (0, 1]"},
      {{"--level=2", wav, out}, "wav2voi: --level 2: not in (0, 1]"},
      {{"--level", "0", wav, out}, "wav2voi: --level 0: not in (0, 1]"},
      {{"--level", "-0.5", wav, out}, "wav2voi: --level -0.5: not in (0, 1]"},
      {{"--level=1e999", wav, out}, "wav2voi: --level 1e999: not in (0, 1]"},
      {{"--level", "loud", wav, out}, "wav2voi: --level loud: not a number"},
      {{"--level=0.5x", wav, out}, "wav2voi: --level 0.5x: not a number"},
      {{wav, out, "--level"}, "wav2voi: --level: needs a value"},
      {{"--level=", wav, out}, "wav2voi: --level: the value is empty"},
      {{wav, out, "--method"}, "wav2voi: --method: needs a value"},
      {{"--method=", wav, out}, "wav2voi: --method: the value is empty"},
      {{"--method", "best", wav, out},
       "wav2voi: --method best: unknown method (speech, sign, lookahead, ds1, ds2)"},
      {{"--method=best", wav, out},
       "wav2voi: --method best: unknown method (speech, sign, lookahead, ds1, ds2)"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Run run = wav2voi(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(firstLine(run.err), c.line);
    EXPECT_EQ(lines(run.err), 1) << run.err;  // the line alone, no usage after it
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
