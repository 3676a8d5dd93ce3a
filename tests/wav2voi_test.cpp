// Tests for the voice-file encoder library and the wav2voi and voi2wav tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "lib/encode/encode.hpp"
#include "lib/encode/measure.hpp"
#include "testing/run_tool.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace encode = malvix::encode;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<float> sine(double hz, double amplitude, double rate, std::size_t count) {
  std::vector<float> x(count);
  for (std::size_t n = 0; n < count; ++n) {
    x[n] = static_cast<float>(
        amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate));
  }
  return x;
}

// A square wave of +-1, high for the first half of each period.
std::vector<float> square(std::size_t period, std::size_t count) {
  std::vector<float> x(count);
  for (std::size_t n = 0; n < count; ++n) x[n] = (n % period) < period / 2 ? 1.0f : -1.0f;
  return x;
}

// Upward zero crossings per second over the middle half of a signal.
double pitch(const std::vector<float>& x, double rate) {
  const std::size_t from = x.size() / 4, to = 3 * x.size() / 4;
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t n = from + 1; n < to; ++n) {
    if (x[n - 1] < 0.0f && x[n] >= 0.0f) {
      if (crossings == 0) first = n;
      last = n;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t n = from; n < to; ++n) sum += static_cast<double>(x[n]) * x[n];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// ---------------------------------------------------------------------------
// Bits and bytes.

TEST(VoiBits, PacksMostSignificantBitFirstAndPadsWithTheLastSample) {
  struct Case {
    std::vector<std::uint8_t> bits;
    Bytes bytes;
  };
  const Case cases[] = {
      {{}, {}},
      {{1, 0, 0, 0, 0, 0, 0, 0}, {0x80}},
      {{0, 0, 0, 0, 0, 0, 0, 1}, {0x01}},
      {{1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0}, {0xD2, 0x78}},
      {{1, 0, 1}, {0xBF}},                          // padded with ones
      {{0, 1, 0}, {0x40}},                          // padded with zeros
      {{1, 0, 1, 0, 1, 0, 1, 0, 0}, {0xAA, 0x00}},  // one sample into the second byte
      {{0, 0, 0, 0, 0, 0, 0, 0, 1}, {0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bits));
    EXPECT_EQ(encode::packBits(c.bits), c.bytes);
    EXPECT_EQ(encode::unpackBits(c.bytes, c.bits.size()), c.bits);
  }
}

TEST(VoiBits, LengthIsTheSampleCountOverEightRoundedUp) {
  for (std::size_t count = 0; count <= 33; ++count) {
    std::vector<std::uint8_t> bits(count);
    for (std::size_t n = 0; n < count; ++n)
      bits[n] = static_cast<std::uint8_t>((n * 5 + 3) % 7 < 3);
    const Bytes bytes = encode::packBits(bits);
    ASSERT_EQ(bytes.size(), (count + 7) / 8) << count;
    EXPECT_EQ(encode::unpackBits(bytes, count), bits) << count;
    // Every padding bit repeats the last sample.
    const std::vector<std::uint8_t> all = encode::unpackBits(bytes);
    for (std::size_t n = count; n < all.size(); ++n) EXPECT_EQ(all[n], bits.back()) << count;
  }
}

// ---------------------------------------------------------------------------
// Channels and rates.

TEST(VoiResample, MixesChannelsByAveraging) {
  const std::vector<float> stereo = {1.0f, -1.0f, 0.5f, 0.25f, -0.5f, -0.25f};
  EXPECT_EQ(encode::mixToMono(stereo, 2), (std::vector<float>{0.0f, 0.375f, -0.375f}));
  const std::vector<float> three = {0.3f, 0.6f, 0.9f};
  ASSERT_EQ(encode::mixToMono(three, 3).size(), 1u);
  EXPECT_NEAR(encode::mixToMono(three, 3)[0], 0.6f, 1e-6);
}

TEST(VoiResample, ReturnsTheInputLengthScaledByTheRateRatio) {
  struct Case {
    std::size_t inLen;
    double inRate;
    std::size_t outLen;
  };
  const Case cases[] = {
      {44100, 44100.0, 16572},  // one second: 16571.97 samples, rounded
      {22050, 22050.0, 16572},  {8000, 8000.0, 16572},
      {144000, 48000.0, 49716},  // three seconds: 49715.9
      {1000, 22050.0, 752},      // 751.6
      {7, 44100.0, 3},           // 2.6
      {0, 44100.0, 0},          {12345, encode::kSampleRate, 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.inLen << " at " << c.inRate);
    EXPECT_EQ(encode::resampledLength(c.inLen, c.inRate, encode::kSampleRate), c.outLen);
    const std::vector<float> in = sine(440.0, 0.5, c.inRate, c.inLen);
    EXPECT_EQ(encode::resample(in, c.inRate, encode::kSampleRate).size(), c.outLen);
  }
}

TEST(VoiResample, KeepsPitchLevelAndTiming) {
  const std::vector<float> in = sine(1000.0, 0.5, 44100.0, 44100);
  const std::vector<float> out = encode::resample(in, 44100.0, encode::kSampleRate);
  const std::vector<float> ideal = sine(1000.0, 0.5, encode::kSampleRate, out.size());
  double worst = 0.0;
  for (std::size_t n = out.size() / 10; n < out.size() * 9 / 10; ++n) {
    worst = std::max(worst, std::fabs(static_cast<double>(out[n]) - ideal[n]));
  }
  EXPECT_LT(worst, 2e-3);
  EXPECT_NEAR(pitch(out, encode::kSampleRate), 1000.0, 1.0);
}

// ---------------------------------------------------------------------------
// Modulation and the encoding chain.

TEST(VoiModulate, FullScaleSquareWavesComeOutBitExact) {
  struct Case {
    std::size_t period;
    std::uint8_t evenByte, oddByte;
  };
  const Case cases[] = {
      {16, 0xFF, 0x00},  // 1035.7 Hz
      {4, 0xCC, 0xCC},   // 4143.0 Hz
      {2, 0xAA, 0xAA},   // the Nyquist frequency
  };
  const encode::Method methods[] = {encode::Method::kSign, encode::Method::kDeltaSigma1,
                                    encode::Method::kDeltaSigma2, encode::Method::kLookahead};
  for (const encode::Method method : methods) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << encode::methodName(method) << ", period " << c.period);
      const Bytes bytes = encode::packBits(encode::modulate(square(c.period, 800), method));
      ASSERT_EQ(bytes.size(), 100u);
      for (std::size_t k = 0; k < bytes.size(); ++k) {
        ASSERT_EQ(bytes[k], k % 2 ? c.oddByte : c.evenByte) << "byte " << k;
      }
    }
  }
}

TEST(VoiEncode, SquareWaveKeepsItsEdgesThroughTheWholeChain) {
  // A full-scale square wave at 1035.7 Hz keeps its zero crossings through
  // the zero-phase speech band-pass, so the sign method reproduces it.
  encode::EncodeOptions sign;
  sign.method = encode::Method::kSign;
  const Bytes bytes = encode::encode(square(16, 16000), sign);
  ASSERT_EQ(bytes.size(), 2000u);
  for (std::size_t k = 100; k < 1900; ++k) {
    ASSERT_EQ(bytes[k], k % 2 ? 0x00 : 0xFF) << "byte " << k;
  }
}

TEST(VoiEncode, SilenceRestsTheLineLow) {
  const encode::Method methods[] = {encode::Method::kSpeech, encode::Method::kSign,
                                    encode::Method::kDeltaSigma1, encode::Method::kDeltaSigma2,
                                    encode::Method::kLookahead};
  const std::size_t second = 16572;
  // Silence, then a tone, then silence: the pauses come out as zero bytes.
  std::vector<float> x(3 * second, 0.0f);
  const std::vector<float> tone = sine(500.0, 0.5, encode::kSampleRate, second);
  std::copy(tone.begin(), tone.end(), x.begin() + second);
  for (const encode::Method method : methods) {
    SCOPED_TRACE(encode::methodName(method));
    encode::EncodeOptions options;
    options.method = method;
    EXPECT_EQ(encode::encode(std::vector<float>(second, 0.0f), options), Bytes(2072, 0x00));
    const Bytes bytes = encode::encode(x, options);
    ASSERT_EQ(bytes.size(), (x.size() + 7) / 8);
    const std::size_t settle = second / 4 / 8;  // the gate's margins, in bytes
    for (std::size_t k = 0; k < second / 8 - settle; ++k) ASSERT_EQ(bytes[k], 0x00) << k;
    for (std::size_t k = 2 * second / 8 + settle; k < bytes.size(); ++k) {
      ASSERT_EQ(bytes[k], 0x00) << k;
    }
    std::size_t ones = 0;
    for (std::size_t k = second / 8; k < 2 * second / 8; ++k) ones += std::popcount(bytes[k]);
    EXPECT_GT(ones, second / 4) << "the tone itself must not be silenced";
  }
}

TEST(VoiEncode, UngatedSilenceIsASteadyAlternation) {
  // Without the gate, first-order delta-sigma idles at the Nyquist
  // frequency, which averages to the middle level.
  encode::EncodeOptions options;
  options.method = encode::Method::kDeltaSigma1;
  options.gate = false;
  EXPECT_EQ(encode::encode(std::vector<float>(800, 0.0f), options), Bytes(100, 0xAA));
}

TEST(VoiEncode, ToneSurvivesEncodingAndDecoding) {
  // A 600 Hz tone, encoded and heard through the speaker model, must still
  // be the tone, the right way up and well above the quantisation noise.
  const double rate = encode::kSampleRate * 4;
  const std::vector<float> x = sine(600.0, 0.5, encode::kSampleRate, 16572);
  const std::vector<float> reference =
      encode::speaker(encode::resample(x, encode::kSampleRate, rate), rate);
  struct Case {
    encode::Method method;
    double minSegSnrDb;
  };
  const Case cases[] = {{encode::Method::kSign, 6.0},
                        {encode::Method::kDeltaSigma1, 4.0},
                        {encode::Method::kDeltaSigma2, 1.5},
                        {encode::Method::kLookahead, 6.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(encode::methodName(c.method));
    encode::EncodeOptions options;
    options.method = c.method;
    const std::vector<float> decoded = encode::decode(encode::encode(x, options), rate, x.size());
    ASSERT_EQ(decoded.size(), reference.size());
    const encode::Figures figures = encode::compare(reference, decoded, rate);
    EXPECT_GT(figures.segSnrDb, c.minSegSnrDb);
    double correlation = 0.0;
    for (std::size_t n = decoded.size() / 4; n < decoded.size() * 3 / 4; ++n) {
      correlation += static_cast<double>(decoded[n]) * reference[n];
    }
    EXPECT_GT(correlation, 0.0) << "decoded upside down";
  }
}

// ---------------------------------------------------------------------------
// Decoding.

TEST(VoiDecode, RendersTheLineAsHeardAtTheRequestedRate) {
  Bytes squareBytes(2072);
  for (std::size_t k = 0; k < squareBytes.size(); ++k)
    squareBytes[k] = k % 2 ? std::uint8_t{0x00} : std::uint8_t{0xFF};
  const std::vector<float> tone = encode::decode(squareBytes, 44100.0);
  EXPECT_EQ(tone.size(), encode::resampledLength(2072 * 8, encode::kSampleRate, 44100.0));
  EXPECT_NEAR(pitch(tone, 44100.0), encode::kSampleRate / 16.0, 1.0);
  EXPECT_GT(rms(tone, tone.size() / 4, tone.size() / 2), 0.5);

  // A line held in one position is silent, from the first sample on.
  for (const std::uint8_t held : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    const std::vector<float> still = encode::decode(Bytes(2072, held), 22050.0);
    EXPECT_LT(rms(still, 0, still.size()), 1e-4) << int{held};
  }
  // `count` limits the samples rendered.
  EXPECT_EQ(encode::decode(squareBytes, encode::kSampleRate * 4, 100).size(), 400u);
}

// ---------------------------------------------------------------------------
// The tool.

class Wav2voiTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    tone_ = dir_ / "tone.wav";
    writeWav(tone_, 44100, 2, 44100);
  }

  // A 16-bit PCM WAV file of a 440 Hz tone on every channel, silent after
  // its first `sounding` frames.
  static void writeWav(const fs::path& path, int rate, int channels, int frames,
                       int sounding = INT_MAX) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint32_t v) {
      for (int i = 0; i < 2; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto dataSize = static_cast<std::uint32_t>(frames * channels * 2);
    out.write("RIFF", 4);
    u32(36 + dataSize);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint32_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * channels * 2));
    u16(static_cast<std::uint32_t>(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(dataSize);
    for (int n = 0; n < frames; ++n) {
      const double v =
          n < sounding ? 12000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * n / rate) : 0.0;
      for (int c = 0; c < channels; ++c)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
  }

  using Run = testing_support::Result;
  // Runs the tool built at `binary` on `args` in the test's folder.
  Run runBinary(const char* binary, std::vector<std::string> args) const {
    args.insert(args.begin(), binary);
    return testing_support::runTool({std::move(args), dir_});
  }
  Run wav2voi(const std::vector<std::string>& args) const {
    return runBinary(WAV2VOI_BINARY, args);
  }
  static std::string slurp(const fs::path& path) { return testing_support::slurp(path); }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::TempDir temp_;
  fs::path dir_, tone_;
};

TEST_F(Wav2voiTool, ExitStatusesAndMessages) {
  std::ofstream(dir_ / "notes.txt") << "not a sound\n";
  const std::string in = tone_.string(), out = (dir_ / "out.voi").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    bool usage = false;  // a usage error of the command line's shape: the usage line follows
  };
  const Case cases[] = {
      {{}, 2, true},
      {{in}, 2, true},
      {{in, out, out}, 2, true},
      {{"--bogus", in, out}, 2, true},
      {{"--method=best", in, out}, 2},
      {{"--level=2", in, out}, 2},
      {{(dir_ / "missing.wav").string(), out}, 1},
      {{(dir_ / "notes.txt").string(), out}, 1},
      {{in, (dir_ / "no" / "such" / "dir.voi").string()}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Run run = wav2voi(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.out.empty());
    if (c.status == 2) {
      // A value refused is one line; the shape's error, that line and the usage.
      EXPECT_EQ(run.err.find("\nusage: wav2voi") != std::string::npos, c.usage) << run.err;
      if (!c.usage) {
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      }
    }
    if (c.status == 1) {
      EXPECT_EQ(run.err.rfind("wav2voi: cannot ", 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(fs::exists(out));
  }
  const Run help = wav2voi({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--method NAME"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
}

TEST_F(Wav2voiTool, ConvertsToOneBitPerSampleAtThePlayersRate) {
  // One second of 44.1 kHz stereo: 16572 samples, 2071.5 bytes, rounded up.
  const fs::path out = dir_ / "tone.voi";
  const Run run = wav2voi({tone_.string(), out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.empty());
  const std::string data = slurp(out);
  ASSERT_EQ(data.size(), 2072u);
  // The decoded file is the 440 Hz tone.
  const std::vector<float> heard = encode::decode(Bytes(data.begin(), data.end()), 44100.0);
  EXPECT_NEAR(pitch(heard, 44100.0), 440.0, 2.0);
  // Same options, same bytes as the library gives.
  writeWav(dir_ / "short.wav", 8000, 1, 80);
  ASSERT_EQ(wav2voi({(dir_ / "short.wav").string(), out.string(), "--method=ds1"}).status, 0);
  EXPECT_EQ(slurp(out).size(), 21u);  // 165.7 samples at the player's rate: 166, in 21 bytes
}

// --compare's table: a row per encoding, its intelligibility first, then
// its picture; "-" where the sound is too short to score, or has no pause
// to tell from the sound.
TEST_F(Wav2voiTool, CompareScoresEachEncodingsIntelligibility) {
  writeWav(dir_ / "short.wav", 8000, 1, 80);
  writeWav(dir_ / "paused.wav", 8000, 1, 8000, 4000);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> rows;  // the first rows' names, in order
    bool scored;
    bool seen;  // the picture scored
  };
  const Case cases[] = {
      {{"--compare", tone_.string()}, {"clip", "default"}, true, false},
      {{"--compare", "--method=ds1", tone_.string()}, {"as given"}, true, false},
      {{"--compare", (dir_ / "short.wav").string()}, {"clip", "default"}, false, false},
      {{"--compare", (dir_ / "paused.wav").string()}, {"clip", "default"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Run run = wav2voi(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("encoding", 0), 0u) << line;
    EXPECT_NE(line.find("STOI  ESTOI picture"), std::string::npos) << line;
    std::size_t rows = 0;
    while (std::getline(lines, line) && !line.starts_with("(")) {
      if (rows < c.rows.size()) {
        EXPECT_EQ(line.rfind(c.rows[rows] + " ", 0), 0u) << line;
      }
      std::istringstream fields(line.substr(30));
      std::string stoi, estoi, picture;
      fields >> stoi >> estoi >> picture;
      if (c.seen) {
        // Half a second of tone, then as much silence: plain to see with
        // plain clipping and the default, but for the columns where the
        // sound dies away and the gate's hold. A modulator left running in
        // the silence may show nothing (0.5).
        const double seen = std::stod(picture);
        const bool plain = line.starts_with("clip ") || line.starts_with("default ");
        EXPECT_GT(seen, plain ? 0.8 : 0.5 - 1e-9) << line;
        EXPECT_LE(seen, 1.0) << line;
        EXPECT_LE(std::stod(picture), 1.0) << line;
      } else {
        EXPECT_EQ(picture, "-") << line;
      }
      if (!c.scored) {
        EXPECT_EQ(stoi + estoi, "--") << line;
        ++rows;
        continue;
      }
      for (const std::string& v : {stoi, estoi}) {
        const double value = std::stod(v);
        // A steady tone has no envelope to follow: near 0, within [-1, 1].
        EXPECT_LE(std::abs(value), 1.0) << line;
      }
      ++rows;
    }
    // Every option set, or only the one given.
    EXPECT_EQ(rows, c.rows.size() == 1 ? 1u : 21u);
  }
}

TEST_F(Wav2voiTool, NeverLeavesAHalfWrittenOutput) {
  const fs::path out = dir_ / "keep.voi";
  std::ofstream(out) << "previous contents";
  std::ofstream(dir_ / "broken.wav") << "RIFF....WAVEfmt truncated";

  // A failed read leaves the old output as it was.
  EXPECT_EQ(wav2voi({(dir_ / "broken.wav").string(), out.string()}).status, 1);
  EXPECT_EQ(slurp(out), "previous contents");

  // A failed rename (the output is a directory) removes the temporary file.
  fs::create_directory(dir_ / "taken.voi");
  const std::vector<std::string> before = listing();
  const Run run = wav2voi({tone_.string(), (dir_ / "taken.voi").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(fs::is_empty(dir_ / "taken.voi"));

  // Success replaces the old output whole, with nothing left beside it.
  ASSERT_EQ(wav2voi({tone_.string(), out.string()}).status, 0);
  EXPECT_EQ(fs::file_size(out), 2072u);
  EXPECT_EQ(listing(), before);
}

// ---------------------------------------------------------------------------
// voi2wav.

class Voi2wavTool : public Wav2voiTool {
 protected:
  Run voi2wav(const std::vector<std::string>& args) const {
    return runBinary(VOI2WAV_BINARY, args);
  }

  void writeVoi(const fs::path& path, const Bytes& bytes) const {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // A 16-bit mono WAV file's rate and samples; a rate of 0 when it is not one.
  struct Wav {
    int rate = 0;
    std::vector<std::int16_t> samples;
  };
  static Wav readWav(const fs::path& path) {
    const std::string data = slurp(path);
    const auto u32 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(data[at + i]);
      return v;
    };
    Wav wav;
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0) {
      return wav;
    }
    int rate = 0;
    for (std::size_t at = 12; at + 8 <= data.size();) {
      const std::string id = data.substr(at, 4);
      const std::uint32_t size = u32(at + 4);
      if (id == "fmt ") {
        const bool pcm16mono =
            (u32(at + 8) & 0xFFFF) == 1 && (u32(at + 8) >> 16) == 1 && (u32(at + 20) >> 16) == 16;
        if (!pcm16mono) return wav;
        rate = static_cast<int>(u32(at + 12));
      } else if (id == "data") {
        for (std::size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < data.size(); i += 2) {
          wav.samples.push_back(static_cast<std::int16_t>(
              static_cast<std::uint8_t>(data[i]) | static_cast<std::uint8_t>(data[i + 1]) << 8));
        }
      }
      at += 8 + size + (size & 1);
    }
    wav.rate = rate;
    return wav;
  }

  // How many samples at `rate` a stretch of `bytes` voice bytes lasts.
  static std::size_t frames(std::size_t bytes, int rate) {
    const std::uint64_t clocks = std::uint64_t{bytes} * 8 * 72;
    return static_cast<std::size_t>((clocks * static_cast<std::uint64_t>(rate) + 1193181) /
                                    1193182);
  }

  static std::vector<float> floats(const std::vector<std::int16_t>& x) {
    std::vector<float> f(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) f[n] = static_cast<float>(x[n]) / 32768.0f;
    return f;
  }
};

TEST_F(Voi2wavTool, ExitStatusesAndMessages) {
  const fs::path voi = dir_ / "in.voi";
  writeVoi(voi, Bytes(100, 0x0F));
  const std::string in = voi.string(), out = (dir_ / "out.wav").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;  // how stderr starts, for status 1
    bool usage = false;   // a usage error of the command line's shape: the usage line follows
  };
  const Case cases[] = {
      {{}, 2, nullptr, true},
      {{in}, 2, nullptr, true},
      {{in, out, out}, 2, nullptr, true},
      {{"--bogus", in, out}, 2, nullptr, true},
      {{in, out, "--rate"}, 2, nullptr},
      {{in, out, "--rate", "fast"}, 2, nullptr},
      {{in, out, "--rate=1000"}, 2, nullptr},
      {{in, out, "--from", "-1"}, 2, nullptr},
      {{in, out, "--to", "12k"}, 2, nullptr},
      {{(dir_ / "missing.voi").string(), out}, 1, "voi2wav: cannot read "},
      {{dir_.string(), out}, 1, "voi2wav: cannot read "},
      {{in, out, "--from", "60"}, 1, "voi2wav: bad range: 60 to the end of "},  // 60 s
      {{in, out, "--from", "60b", "--to", "40b"}, 1, "voi2wav: bad range: "},
      {{in, out, "--from", "50b", "--to", "50b"}, 1, "voi2wav: bad range: "},
      {{in, out, "--from=100b"}, 1, "voi2wav: bad range: "},
      {{in, (dir_ / "no" / "such" / "dir.wav").string()}, 1, "voi2wav: cannot write "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Run run = voi2wav(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.out.empty());
    if (c.status == 2) {
      // A value refused is one line; the shape's error, that line and the usage.
      EXPECT_EQ(run.err.find("\nusage: voi2wav") != std::string::npos, c.usage) << run.err;
      if (!c.usage) {
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      }
    } else {
      EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(fs::exists(out));
  }
  const Run help = voi2wav({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--from POS"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
}

TEST_F(Voi2wavTool, RendersTheChosenBytesAsTheSpeakerPlaysThem) {
  // A second of 0x0F (a 2,071.5 Hz square wave), a second of 0x33 (4,143 Hz),
  // then half a second of the line held high.
  Bytes bytes(2072, 0x0F);
  bytes.insert(bytes.end(), 2072, 0x33);
  bytes.insert(bytes.end(), 1036, 0xFF);
  const fs::path voi = dir_ / "three.voi", wav = dir_ / "three.wav";
  writeVoi(voi, bytes);

  // The whole file at the default rate, lasting exactly as long as its bits.
  ASSERT_EQ(voi2wav({voi.string(), wav.string()}).status, 0);
  const Wav whole = readWav(wav);
  EXPECT_EQ(whole.rate, 44100);
  EXPECT_EQ(whole.samples.size(), frames(bytes.size(), 44100));
  const std::vector<float> firstSecond =
      floats({whole.samples.begin(), whole.samples.begin() + 44100});
  EXPECT_NEAR(pitch(firstSecond, 44100.0), encode::kSampleRate / 8.0, 1.0);

  // The second part alone at 48 kHz: its pitch, and the level of a square
  // wave of 0.8 of full scale peak to peak through the speaker's low-pass.
  ASSERT_EQ(
      voi2wav({voi.string(), wav.string(), "--from", "2072b", "--to", "4144b", "--rate", "48000"})
          .status,
      0);
  const Wav part = readWav(wav);
  EXPECT_EQ(part.rate, 48000);
  ASSERT_EQ(part.samples.size(), frames(2072, 48000));
  const std::vector<float> heard = floats(part.samples);
  EXPECT_NEAR(pitch(heard, 48000.0), encode::kSampleRate / 4.0, 1.0);
  EXPECT_NEAR(rms(heard, heard.size() / 4, heard.size() * 3 / 4), 0.344, 0.005);
  // The held line alone: its one step is at the very start of the file,
  // then the speaker settles to silence.
  ASSERT_EQ(voi2wav({voi.string(), wav.string(), "--from=4144b", "--rate=22.05k"}).status, 0);
  const Wav held = readWav(wav);
  ASSERT_EQ(held.samples.size(), frames(1036, 22050));
  EXPECT_GT(held.samples[1], 0.3 * 32767);
  EXPECT_GT(*std::max_element(held.samples.begin(), held.samples.begin() + 4), 0.75 * 32767);
  EXPECT_TRUE(std::all_of(held.samples.begin() + 22050 / 4, held.samples.end(),
                          [](std::int16_t s) { return s == 0; }));

  // The bits play most significant first: a first byte of 0x01 is one
  // sample's pulse seven samples in, 18.6 samples at 44.1 kHz.
  Bytes pulse(100, 0x00);
  pulse[0] = 0x01;
  writeVoi(voi, pulse);
  ASSERT_EQ(voi2wav({voi.string(), wav.string()}).status, 0);
  const Wav click = readWav(wav);
  ASSERT_EQ(click.samples.size(), frames(100, 44100));
  const auto loudest = [&](std::size_t from, std::size_t to) {
    int most = 0;
    for (std::size_t n = from; n < to; ++n) most = std::max(most, std::abs(int{click.samples[n]}));
    return most / 32767.0;
  };
  EXPECT_LT(loudest(0, 12), 0.02);
  EXPECT_GT(loudest(17, 24), 0.2);
  writeVoi(voi, bytes);

  // The same command makes the same file, and --rate HZ is --rate=HZ.
  ASSERT_EQ(voi2wav({voi.string(), wav.string(), "--rate", "22050", "--from", "4144b"}).status, 0);
  EXPECT_EQ(readWav(wav).samples, held.samples);
  ASSERT_EQ(voi2wav({voi.string(), wav.string()}).status, 0);
  EXPECT_EQ(readWav(wav).samples, whole.samples);
}

// A WAV voi2wav wrote carries the voice bytes it rendered: wav2voi gives
// them back exactly, saying so, unless --re-encode asks for its sound to be
// encoded; SoX and libsndfile read the same samples as ever. Inputs: the
// whole file, a range at another rate, an odd count (the chunk's pad byte),
// and standard input from a pipe with --to.
TEST_F(Voi2wavTool, AWavItWroteGoesBackToTheVoiceBytesItRendered) {
  Bytes bytes(3001);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
  const fs::path voi = dir_ / "in.voi", wav = dir_ / "out.wav", back = dir_ / "back.voi";
  writeVoi(voi, bytes);
  struct Case {
    std::vector<std::string> args;
    std::size_t from, to;
    int rate;
  };
  const Case cases[] = {
      {{voi.string(), wav.string()}, 0, 3001, 44100},
      {{voi.string(), wav.string(), "--from", "1000b", "--to", "2000b", "--rate", "22.05k"},
       1000,
       2000,
       22050},
      {{voi.string(), wav.string(), "--from", "2b"}, 2, 3001, 44100},
      {{voi.string(), wav.string(), "--from", "=16s"}, 2, 3001, 44100},
      {{"/bin/sh", "-c", "cat in.voi | " + std::string(VOI2WAV_BINARY) + " - out.wav --to 2500b"},
       0,
       2500,
       44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Run made =
        c.args[0] == "/bin/sh" ? testing_support::runTool({c.args, dir_}) : voi2wav(c.args);
    ASSERT_EQ(made.status, 0) << made.err;
    const Bytes range(bytes.begin() + static_cast<std::ptrdiff_t>(c.from),
                      bytes.begin() + static_cast<std::ptrdiff_t>(c.to));

    const Run taken = wav2voi({wav.string(), back.string()});
    ASSERT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.err, "wav2voi: " + wav.string() +
                             " holds the voice bits it was rendered from: taken as they are "
                             "(--re-encode encodes its sound instead)\n");
    const std::string got = slurp(back);
    EXPECT_TRUE(got == std::string(range.begin(), range.end())) << got.size() << " bytes";

    const Run encoded = wav2voi({"--re-encode", wav.string(), back.string()});
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.err, "");
    EXPECT_FALSE(slurp(back) == std::string(range.begin(), range.end()));

    // Other readers skip the chunk: SoX reads the samples of the data chunk
    // and nothing more.
    const Run sox = testing_support::runTool(
        {{"/bin/sh", "-c", "sox out.wav -t raw - | od -An -v -td2 -w2"}, dir_});
    ASSERT_EQ(sox.status, 0) << sox.err;
    EXPECT_EQ(sox.err, "");
    std::vector<std::int16_t> soxSamples;
    std::istringstream lines(sox.out);
    for (int v = 0; lines >> v;) soxSamples.push_back(static_cast<std::int16_t>(v));
    const Wav ours = readWav(wav);
    EXPECT_EQ(ours.rate, c.rate);
    EXPECT_EQ(ours.samples.size(), frames(c.to - c.from, c.rate));
    EXPECT_EQ(soxSamples, ours.samples);
  }
}

TEST_F(Voi2wavTool, NeverLeavesAHalfWrittenOutput) {
  const fs::path voi = dir_ / "in.voi", out = dir_ / "keep.wav";
  writeVoi(voi, Bytes(2072, 0x0F));
  std::ofstream(out) << "previous contents";

  // A failed run leaves the old output as it was.
  EXPECT_EQ(voi2wav({voi.string(), out.string(), "--from", "5000b"}).status, 1);
  EXPECT_EQ(slurp(out), "previous contents");

  // A failed rename (the output is a directory) removes the temporary file.
  fs::create_directory(dir_ / "taken.wav");
  const std::vector<std::string> before = listing();
  const Run run = voi2wav({voi.string(), (dir_ / "taken.wav").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(fs::is_empty(dir_ / "taken.wav"));

  // Success replaces the old output whole, with nothing left beside it.
  ASSERT_EQ(voi2wav({voi.string(), out.string()}).status, 0);
  EXPECT_EQ(readWav(out).samples.size(), frames(2072, 44100));
  EXPECT_EQ(listing(), before);
}

}  // namespace
