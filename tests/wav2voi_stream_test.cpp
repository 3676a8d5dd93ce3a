// Tests of the streaming encoder: over a table of signals, methods and
// options, with blocks small enough that every pass, the gate's delay lines
// and the filters' runs cross many of them, it gives exactly the bytes of
// the whole-signal encoder; and its resampling, its temporary file and its
// progress.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/encode/encode.hpp"
#include "lib/encode/encode_steps.hpp"
#include "lib/encode/encode_stream.hpp"
#include "testing/run_tool.hpp"
#include "testing/same_bytes.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace encode = malvix::encode;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A reproducible noise in [-1, 1].
class Noise {
 public:
  float next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<float>(static_cast<double>(state_ >> 40) / double(1u << 23) - 1.0);
  }

 private:
  std::uint64_t state_ = 12345;
};

// Bursts of noise through a resonance, like syllables: `on` samples of
// sound with a smooth envelope, then `off` of silence, louder and quieter in
// turn, so that the gate opens and closes and the compressor lifts the
// quiet ones.
std::vector<float> bursts(std::size_t count, std::size_t on, std::size_t off) {
  std::vector<float> x(count);
  Noise noise;
  double y1 = 0.0, y2 = 0.0;
  const double r = 0.97, w = 2.0 * std::numbers::pi * 700.0 / encode::kSampleRate;
  for (std::size_t n = 0; n < count; ++n) {
    const double y = noise.next() + 2.0 * r * std::cos(w) * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    const std::size_t at = n % (on + off);
    const std::size_t which = n / (on + off);
    const double envelope =
        at < on
            ? std::pow(
                  std::sin(std::numbers::pi * static_cast<double>(at) / static_cast<double>(on)), 2)
            : 0.0;
    x[n] = static_cast<float>(0.02 * y * envelope * (which % 2 == 0 ? 1.0 : 0.05));
  }
  return x;
}

std::vector<float> tone(std::size_t count, double hz, double amplitude) {
  std::vector<float> x(count);
  for (std::size_t n = 0; n < count; ++n) {
    x[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz *
                                                   static_cast<double>(n) / encode::kSampleRate));
  }
  return x;
}

using testing_support::sameBytes;

struct Signal {
  const char* name;
  std::vector<float> x;
};

struct Options {
  const char* name;
  encode::EncodeOptions options;
};

std::vector<Options> optionSets() {
  std::vector<Options> sets;
  const auto add = [&sets](const char* name, auto&& tweak) {
    encode::EncodeOptions o;
    tweak(o);
    sets.push_back({name, o});
  };
  add("usual", [](encode::EncodeOptions&) {});
  add("no gate", [](encode::EncodeOptions& o) { o.gate = false; });
  add("no compression", [](encode::EncodeOptions& o) { o.compress = false; });
  add("no band-pass, level 0.3", [](encode::EncodeOptions& o) {
    o.bandLowHz = o.bandHighHz = 0.0;
    o.level = 0.3;
  });
  add("pre-emphasis", [](encode::EncodeOptions& o) { o.emphasis = 0.5; });
  add("nothing but the modulator", [](encode::EncodeOptions& o) {
    o.dcBlock = false;
    o.bandLowHz = o.bandHighHz = 0.0;
    o.compress = o.gate = false;
  });
  add("pre-emphasis alone", [](encode::EncodeOptions& o) {
    o.dcBlock = false;
    o.bandLowHz = o.bandHighHz = 0.0;
    o.compress = false;
    o.emphasis = 0.5;
  });
  return sets;
}

constexpr encode::Method kMethods[] = {encode::Method::kSpeech, encode::Method::kSign,
                                       encode::Method::kDeltaSigma1, encode::Method::kDeltaSigma2,
                                       encode::Method::kLookahead};

// ---------------------------------------------------------------------------
// The encoder, at the player's rate.

TEST(VoiStream, GivesTheWholeSignalEncodersBytesForEverySignalMethodAndOption) {
  constexpr std::size_t kBlock = 1000;
  std::vector<float> withNan = bursts(9001, 3000, 1500);
  withNan[4000] = kNaN;
  std::vector<float> huge = tone(5000, 300.0, 0.5);
  huge[2500] = 3e38f;  // overflows in the filters: infinities, then NaNs
  huge[2501] = -3e38f;
  const Signal signals[] = {
      {"empty", {}},
      {"silence", std::vector<float>(7000, 0.0f)},
      {"a tone", tone(12345, 440.0, 0.5)},
      {"syllables", bursts(30011, 3300, 1700)},
      {"syllables, long pauses", bursts(26000, 2500, 6000)},
      {"whole blocks", bursts(8 * kBlock, 2000, 1400)},
      {"shorter than a block", tone(777, 1000.0, 0.9)},
      {"one sample", {0.5f}},
      {"a NaN", withNan},
      {"beyond the float range", huge},
  };
  for (const encode::Method method : kMethods) {
    for (const Options& o : optionSets()) {
      encode::EncodeOptions options = o.options;
      options.method = method;
      for (const Signal& s : signals) {
        // The search is slow: its signals only once, with the usual options.
        if (method == encode::Method::kLookahead &&
            (s.x.size() > 13000 || o.name != optionSets()[0].name)) {
          continue;
        }
        SCOPED_TRACE(::testing::Message()
                     << encode::methodName(method) << ", " << o.name << ", " << s.name);
        // The stream takes its input as the tool reads it: a sample that is
        // not a number is silence.
        std::vector<float> finite = s.x;
        std::replace_if(
            finite.begin(), finite.end(), [](float v) { return !std::isfinite(v); }, 0.0f);
        const Bytes expected = encode::encode(finite, options);
        EXPECT_EQ(expected.size(), (s.x.size() + 7) / 8);
        EXPECT_TRUE(sameBytes(encode::encodeStreamed(s.x, options, kBlock), expected));
      }
    }
  }
}

// The gate's values themselves, not only the bits they lead to: its look
// ahead, its hold and its two moving averages, bit for bit, at the ends of
// the signal too, however the signal is cut.
TEST(VoiStream, TheGateGivesTheWholeSignalGatesValues) {
  const Signal signals[] = {
      {"empty", {}},
      {"silence", std::vector<float>(3000, 0.0f)},
      {"shorter than the moving averages", tone(300, 440.0, 0.5)},
      {"shorter than the lead", bursts(700, 300, 200)},
      {"syllables", bursts(60000, 3300, 1700)},
      {"syllables, long pauses", bursts(50001, 2500, 6000)},
      // Open long enough that the running sum of the second moving average
      // outgrows 2^21, where a double no longer holds it exactly at the
      // precision of the values in the gate's ramps (2^-32): from there on
      // only the same sums in the same order agree.
      {"four minutes of syllables", bursts(std::size_t{1} << 22, 4000, 3000)},
      {"a click in silence at each end",
       [] {
         std::vector<float> x(9000, 0.0f);
         x[3] = x[8990] = 1.0f;
         return x;
       }()},
  };
  for (const Signal& s : signals) {
    for (const auto& shape : {encode::steps::kSilenceGate, encode::steps::kSpeakingGate}) {
      const std::vector<float> expected = encode::gateEnvelope(s.x, encode::kSampleRate, shape);
      ASSERT_EQ(expected.size(), s.x.size());
      for (const std::size_t piece : {std::size_t{1}, std::size_t{333}, std::size_t{65536}}) {
        if (s.x.size() > 100000 && piece < 65536) continue;
        SCOPED_TRACE(::testing::Message()
                     << s.name << ", " << piece << " samples a piece, "
                     << (shape.lead == encode::steps::kSilenceGate.lead ? "silence" : "speaking")
                     << " gate");
        const std::vector<float> got =
            encode::gateEnvelopeStreamed(s.x, encode::kSampleRate, piece, shape);
        ASSERT_EQ(got.size(), expected.size());
        std::size_t different = 0, first = got.size();
        for (std::size_t n = 0; n < got.size(); ++n) {
          // Compared as bit patterns: exactly the same floats.
          if (std::bit_cast<std::uint32_t>(got[n]) != std::bit_cast<std::uint32_t>(expected[n])) {
            first = std::min(first, n);
            ++different;
          }
        }
        EXPECT_EQ(different, 0u) << "first at " << first;
      }
    }
  }
}

// The compressor's gain by square roots gives exactly the floats of its
// gain by pow(): on products spread over the whole range of gains, and on
// the hardest ones, whose gain lies on (within a unit in the last place of)
// the midpoint between two floats, where the product's float hangs on the
// gain's last bits.
TEST(VoiStream, TheCompressorsQuickGainGivesPowsFloats) {
  namespace steps = malvix::encode::steps;
  const auto expected = [](float x, double env, double peak) {
    return static_cast<float>(x * steps::compressorGain(peak / std::max(env, 1e-20)));
  };
  struct Case {
    float x;
    double env, peak;
  };
  std::vector<Case> cases = {
      {0.5f, 1.0, 4096.0}, {0.5f, 1.0, 4097.0},   {-0.3f, 1.0, 4096.5}, {0.7f, 1.0, 1.0},
      {0.7f, 2.0, 1.0},    {0.0f, 1.0, 10.0},     {-0.0f, 1.0, 10.0},   {kInf, 1.0, 10.0},
      {kNaN, 1.0, 10.0},   {0.5f, kNaN, 10.0},    {0.5f, 0.0, 1e-12},   {1e-45f, 1.0, 100.0},
      {3e38f, 1.0, 5.0},   {0.25f, 1e-30, 1e-12},
  };
  Noise noise;
  // Gains spread from 1 to beyond 8.
  for (int i = 0; i < 200000; ++i) {
    const double shortfall = std::exp2(13.0 * (0.5 + 0.5 * noise.next()));
    const float x = noise.next() * std::exp2(std::floor(8.0f * noise.next()));
    cases.push_back({x, 1.0, shortfall});
  }
  // Gains on the midpoints between floats.
  for (int i = 0; i < 200000; ++i) {
    const float g = 1.0f + 7.0f * (0.5f + 0.5f * noise.next());
    const double midpoint = static_cast<double>(g) + 0.5 * (std::nextafter(g, 9.0f) - g);
    const double shortfall = midpoint * midpoint * midpoint * midpoint;
    cases.push_back({i % 2 == 0 ? 1.0f : -0.25f, 1.0, shortfall});
  }
  std::size_t different = 0;
  for (const Case& c : cases) {
    const float got = steps::compressed(c.x, c.env, c.peak);
    const float want = expected(c.x, c.env, c.peak);
    if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want)) {
      if (++different <= 5) {
        ADD_FAILURE() << c.x << " at " << c.peak << " / " << c.env << ": " << got << " against "
                      << want;
      }
    }
  }
  EXPECT_EQ(different, 0u);
}

TEST(VoiStream, BlockSizesChangeNoByte) {
  const std::vector<float> x = bursts(20000, 2600, 2000);
  encode::EncodeOptions options;
  options.method = encode::Method::kDeltaSigma2;
  const Bytes expected = encode::encode(x, options);
  // One sample a block; fewer than the gate's moving averages span; about
  // as many as its lead; more than the signal.
  for (const std::size_t block : {std::size_t{1}, std::size_t{100}, std::size_t{829},
                                  std::size_t{4096}, encode::kStreamBlock}) {
    SCOPED_TRACE(block);
    EXPECT_TRUE(sameBytes(encode::encodeStreamed(x, options, block), expected));
  }
}

// ---------------------------------------------------------------------------
// The input: mixing and resampling as the tool reads a file.

TEST(VoiStream, ReadsMixesAndResamplesAsTheWholeSignalChainDoes) {
  struct Case {
    const char* name;
    double rate;
    int channels;
    std::size_t frames;
    std::size_t piece;  // frames a call
    std::vector<std::size_t> bad;
  };
  const Case cases[] = {
      {"44.1 kHz stereo", 44100.0, 2, 60001, 4096, {}},
      {"22.05 kHz stereo, a NaN and an infinity", 22050.0, 2, 30000, 1000, {7001, 20000}},
      {"8 kHz mono in odd pieces", 8000.0, 1, 17000, 333, {}},
      {"48 kHz, six channels", 48000.0, 6, 20000, 5000, {}},
      {"100 Hz", 100.0, 1, 50, 7, {}},
      {"the player's rate", encode::kSampleRate, 1, 10000, 4096, {50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ch = static_cast<std::size_t>(c.channels);
    std::vector<float> interleaved(c.frames * ch);
    Noise noise;
    for (std::size_t n = 0; n < c.frames; ++n) {
      const double t = static_cast<double>(n) / c.rate;
      const double syllable = std::fmod(t, 0.3) < 0.2 ? 1.0 : 0.0;
      for (std::size_t k = 0; k < ch; ++k) {
        interleaved[n * ch + k] = static_cast<float>(
            syllable * (0.3 * std::sin(2.0 * std::numbers::pi * 500.0 * t) + 0.05 * noise.next()));
      }
    }
    for (const std::size_t at : c.bad) interleaved[at * ch] = at % 2 == 0 ? kInf : kNaN;

    std::vector<float> mono;
    const std::size_t silenced = encode::appendMono(interleaved, c.channels, mono);
    const std::vector<float> x = encode::resample(mono, c.rate, encode::kSampleRate);
    for (const encode::Method method : {encode::Method::kSign, encode::Method::kDeltaSigma2}) {
      SCOPED_TRACE(encode::methodName(method));
      encode::EncodeOptions options;
      options.method = method;
      encode::StreamEncoder encoder(c.rate, c.channels, options, 512);
      std::size_t counted = 0;
      const std::size_t step = c.piece * ch;
      for (std::size_t at = 0; at < interleaved.size(); at += step) {
        counted += encoder.add(
            std::span(interleaved).subspan(at, std::min(step, interleaved.size() - at)));
      }
      encoder.finishInput();
      EXPECT_EQ(counted, silenced);
      EXPECT_EQ(counted, c.bad.size());
      EXPECT_EQ(encoder.length(), x.size());
      Bytes got;
      EXPECT_TRUE(encoder.encode([&got](std::span<const std::uint8_t> bytes) {
        got.insert(got.end(), bytes.begin(), bytes.end());
        return true;
      }));
      EXPECT_TRUE(sameBytes(got, encode::encode(x, options)));
    }
  }
}

TEST(VoiStream, TheResamplerInPiecesGivesResamplesSamples) {
  struct Case {
    double rate;
    std::size_t frames;
  };
  const Case cases[] = {{44100.0, 100000}, {8000.0, 40000}, {96000.0, 70001},
                        {11025.0, 16384},  {100.0, 333},    {1.0, 3}};
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1000}, std::size_t{16384}, std::size_t{50000}}) {
      SCOPED_TRACE(::testing::Message() << c.frames << " at " << c.rate << " in " << piece);
      const std::vector<float> in = bursts(c.frames, 3000, 1000);
      const std::vector<float> expected = encode::resample(in, c.rate, encode::kSampleRate);
      std::vector<float> got;
      const auto keep = [&got](std::span<const float> x) {
        got.insert(got.end(), x.begin(), x.end());
      };
      encode::Resampler resampler(c.rate, encode::kSampleRate);
      for (std::size_t at = 0; at < in.size(); at += piece) {
        resampler.add(std::span(in).subspan(at, std::min(piece, in.size() - at)), keep);
      }
      resampler.finish(keep);
      ASSERT_GE(got.size(), expected.size());
      got.resize(expected.size());
      EXPECT_EQ(got, expected);
    }
  }
}

// ---------------------------------------------------------------------------
// The spool, the output and the progress.

using testing_support::ScopedEnv;

TEST(VoiStream, TheSpoolIsAnUnnamedFileInTheTemporaryFolder) {
  testing_support::TempDir temp;
  const fs::path folder = temp.path() / "spool";
  fs::create_directory(folder);
  {
    const ScopedEnv env("TMPDIR", folder.string());
    encode::Spool spool;
    const std::vector<float> x = tone(1000, 440.0, 0.5);
    spool.append(x);
    spool.write(10, std::vector<float>{2.0f});
    spool.resize(1200);
    EXPECT_EQ(spool.size(), 1200u);
    std::vector<float> back(1200);
    spool.read(0, back);
    std::vector<float> expected = x;
    expected[10] = 2.0f;
    expected.resize(1200, 0.0f);
    EXPECT_EQ(back, expected);
    EXPECT_TRUE(fs::is_empty(folder));  // never had a name there, or lost it at once
  }
  const ScopedEnv env("TMPDIR", (temp.path() / "missing").string());
  try {
    encode::Spool spool;
    ADD_FAILURE() << "made a spool in a folder that is not there";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot make a temporary file in " +
                                         (temp.path() / "missing").string() +
                                         ": No such file or directory");
  }
}

TEST(VoiStream, ProgressCountsUpToItsTotalAndOutputCanStopIt) {
  const std::vector<float> x = bursts(10000, 2000, 1000);
  for (const Options& o : optionSets()) {
    SCOPED_TRACE(o.name);
    encode::StreamEncoder encoder(encode::kSampleRate, 1, o.options, 700);
    encoder.add(x);
    std::vector<std::uint64_t> dones;
    std::uint64_t total = 0;
    std::size_t bytes = 0;
    EXPECT_TRUE(encoder.encode(
        [&bytes](std::span<const std::uint8_t> piece) {
          bytes += piece.size();
          return true;
        },
        [&](std::uint64_t done, std::uint64_t of) {
          dones.push_back(done);
          total = of;
        }));
    EXPECT_EQ(bytes, 1250u);
    ASSERT_FALSE(dones.empty());
    EXPECT_TRUE(std::is_sorted(dones.begin(), dones.end()));
    EXPECT_EQ(dones.back(), total);
    EXPECT_EQ(total % x.size(), 0u);
  }
  // An output that fails is asked once and never again.
  encode::StreamEncoder encoder(encode::kSampleRate, 1, {}, 100);
  encoder.add(x);
  int asked = 0;
  EXPECT_FALSE(encoder.encode([&asked](std::span<const std::uint8_t>) {
    ++asked;
    return false;
  }));
  EXPECT_EQ(asked, 1);
}

// Each pass counts by what it costs: the lookahead's search, some 250 times
// a filter pass, takes most of the total, so that its progress does not sit
// near the end while it runs; the other methods' modulation counts as one
// pass. Seen from the output: what is left to count once the first bytes
// come, past half the modulation (700 of 1,250 bytes, and the gate's delay).
TEST(VoiStream, ProgressCountsEachPassByItsCost) {
  const std::vector<float> x = bursts(10000, 2000, 1000);
  struct Case {
    encode::Method method;
    double least, most;  // of the total left when the first bytes come
  };
  const Case cases[] = {
      {encode::Method::kSign, 0.0, 0.1},
      {encode::Method::kDeltaSigma2, 0.0, 0.1},
      {encode::Method::kLookahead, 0.3, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(encode::methodName(c.method)));
    encode::EncodeOptions options;
    options.method = c.method;
    encode::StreamEncoder encoder(encode::kSampleRate, 1, options, 700);
    encoder.add(x);
    std::uint64_t done = 0, total = 0;
    std::optional<std::uint64_t> atFirstBytes;
    EXPECT_TRUE(encoder.encode(
        [&](std::span<const std::uint8_t>) {
          if (!atFirstBytes) atFirstBytes = done;
          return true;
        },
        [&](std::uint64_t d, std::uint64_t of) {
          done = d;
          total = of;
        }));
    ASSERT_TRUE(atFirstBytes.has_value());
    EXPECT_EQ(done, total);
    const double left = static_cast<double>(total - *atFirstBytes) / static_cast<double>(total);
    EXPECT_GE(left, c.least);
    EXPECT_LE(left, c.most);
  }
}

// An output that has had enough stops the last pass where it is: the bytes
// it took are the first of the whole encoding's, and the rest of the
// signal is not read (its progress stops short of the total).
TEST(VoiStream, AnOutputThatHasEnoughStopsTheLastPass) {
  const std::vector<float> x = bursts(40000, 2000, 1000);
  for (const Options& o : optionSets()) {
    SCOPED_TRACE(o.name);
    const Bytes all = encode::encodeStreamed(x, o.options, 1000);
    encode::StreamEncoder encoder(encode::kSampleRate, 1, o.options, 1000);
    encoder.add(x);
    Bytes got;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    EXPECT_FALSE(encoder.encode(
        [&got](std::span<const std::uint8_t> piece) {
          got.insert(got.end(), piece.begin(), piece.end());
          return false;
        },
        [&](std::uint64_t d, std::uint64_t of) {
          done = d;
          total = of;
        }));
    ASSERT_FALSE(got.empty());
    ASSERT_LT(got.size(), all.size());
    EXPECT_TRUE(sameBytes(got, Bytes(all.begin(), all.begin() + std::ssize(got))));
    EXPECT_LT(done, total);
  }
}

// ---------------------------------------------------------------------------
// The tool.

TEST(Wav2voiStream, TheToolGivesTheLibrarysBytesAndKeepsItsTemporaryDataInTmpdir) {
  testing_support::TempDir temp;
  const fs::path& dir = temp.path();
  // Two seconds of 44.1 kHz stereo float, syllables on both channels.
  constexpr int kRate = 44100;
  const std::vector<float> mono = bursts(2 * kRate, 9000, 5000);
  std::vector<float> interleaved;
  for (const float v : mono) {
    interleaved.push_back(v);
    interleaved.push_back(0.5f * v);
  }
  const fs::path in = dir / "in.wav";
  {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(in.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(mono.size()));
    sf_close(file);
  }
  const std::vector<float> x =
      encode::resample(encode::mixToMono(interleaved, 2), kRate, encode::kSampleRate);
  const fs::path spool = dir / "spool";
  fs::create_directory(spool);
  const auto run = [&](const std::string& tmpdir, const std::string& method) {
    const std::string command = "TMPDIR='" + tmpdir + "' '" WAV2VOI_BINARY "' --method=" + method +
                                " '" + in.string() + "' '" + (dir / "out.voi").string() + "'";
    return testing_support::runTool({{"/bin/sh", "-c", command}, dir});
  };
  for (const encode::Method method : {encode::Method::kSign, encode::Method::kDeltaSigma1}) {
    SCOPED_TRACE(encode::methodName(method));
    const testing_support::Result result =
        run(spool.string(), std::string(encode::methodName(method)));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.empty()) << result.err;
    encode::EncodeOptions options;
    options.method = method;
    const std::string got = testing_support::slurp(dir / "out.voi");
    EXPECT_TRUE(sameBytes(Bytes(got.begin(), got.end()), encode::encode(x, options)));
    EXPECT_TRUE(fs::is_empty(spool));
  }
  // A temporary folder that is not there: one line, status 1, no output.
  fs::remove(dir / "out.voi");
  const testing_support::Result result = run((dir / "missing").string(), "sign");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "wav2voi: cannot make a temporary file in " + (dir / "missing").string() +
                            ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir / "out.voi"));
}

}  // namespace
