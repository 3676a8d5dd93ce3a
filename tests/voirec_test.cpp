// voirec: what it keeps of the sound (the cut rule as a table), the line it
// shows, and the built program recording through SDL's disk audio driver,
// which captures the raw samples of a file (SDL_DISKAUDIOFILEIN; silence
// once the file has ended), paced in real time unless SDL_DISKAUDIODELAY
// says how many milliseconds a buffer takes.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/voirec/capture_cut.hpp"
#include "host/voirec/meter_line.hpp"
#include "lib/encode/encode_stream.hpp"
#include "lib/encode/live_encode.hpp"
#include "testing/run_tool.hpp"
#include "testing/same_bytes.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace encode = malvix::encode;
using testing_support::runTool;
using testing_support::ScopedEnv;
using testing_support::slurp;
using testing_support::Spawn;
using Bytes = std::vector<uint8_t>;

constexpr int kRate = 16000;

// ---------------------------------------------------------------------------
// The cut rule.

// Pieces of a signal: `count` samples of `level`.
struct Piece {
  std::size_t count;
  float level;
};

std::vector<float> signalOf(std::initializer_list<Piece> pieces) {
  std::vector<float> x;
  for (const Piece& p : pieces) x.insert(x.end(), p.count, p.level);
  return x;
}

TEST(CaptureCut, KeepsWhatTheLengthAndThePauseSay) {
  struct Case {
    const char* name;
    voirec::CutRule rule;
    std::vector<float> in;
    std::vector<float> kept;
    bool done;
  };
  const std::optional<uint64_t> none;
  const Case cases[] = {
      {"everything",
       {none, none},
       signalOf({{3, 0.0f}, {2, 0.5f}}),
       signalOf({{3, 0.0f}, {2, 0.5f}}),
       false},
      {"a length",
       {4, none},
       signalOf({{3, 0.0f}, {3, 0.5f}}),
       signalOf({{3, 0.0f}, {1, 0.5f}}),
       true},
      {"a length just reached", {5, none}, signalOf({{5, 0.5f}}), signalOf({{5, 0.5f}}), true},
      {"silence before the sound dropped",
       {none, 3},
       signalOf({{4, 0.0f}, {2, 0.5f}}),
       signalOf({{2, 0.5f}}),
       false},
      {"a short pause kept",
       {none, 3},
       signalOf({{1, 0.5f}, {2, 0.005f}, {1, -0.5f}}),
       signalOf({{1, 0.5f}, {2, 0.005f}, {1, -0.5f}}),
       false},
      {"the pause ends it, left out",
       {none, 3},
       signalOf({{2, 0.5f}, {3, 0.0f}, {2, 0.5f}}),
       signalOf({{2, 0.5f}}),
       true},
      {"a pause under way held",
       {none, 3},
       signalOf({{2, 0.5f}, {2, 0.0f}}),
       signalOf({{2, 0.5f}}),
       false},
      {"at the threshold is quiet",
       {none, 2},
       signalOf({{1, 0.5f}, {2, 0.01f}}),
       signalOf({{1, 0.5f}}),
       true},
      {"the length counts from the sound",
       {2, 5},
       signalOf({{3, 0.0f}, {4, 0.5f}}),
       signalOf({{2, 0.5f}}),
       true},
      {"a kept pause counts to the length",
       {3, 5},
       signalOf({{1, 0.5f}, {2, 0.0f}, {2, 0.5f}}),
       signalOf({{1, 0.5f}, {2, 0.0f}}),
       true},
  };
  for (const Case& c : cases) {
    // Whole, and a sample at a time: the same.
    for (const bool bySample : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bySample ? ", by sample" : ""));
      voirec::CaptureCut cut(c.rule);
      std::vector<float> kept;
      if (bySample) {
        for (const float s : c.in) cut.take(std::span(&s, 1), kept);
      } else {
        cut.take(c.in, kept);
      }
      EXPECT_EQ(kept, c.kept);
      EXPECT_EQ(cut.done(), c.done);
      EXPECT_EQ(cut.kept(), c.kept.size());
    }
  }
}

TEST(MeterLine, TimeLevelAndBytes) {
  struct Case {
    voirec::MeterReading reading;
    const char* line;
  };
  const Case cases[] = {
      {{0, 48000, 0, 0.0f, false}, "In 0:00.000  [                    ] -inf dB  Out 0 bytes"},
      {{72000, 48000, 3107, 0.5f, false},
       "In 0:01.500  [==================  ]   -6 dB  Out 3,107 bytes"},
      {{48000 * 61 + 24, 48000, 1234567, 0.001f, false},
       "In 1:01.001  [                    ]  -60 dB  Out 1,234,567 bytes"},
      {{10, 16000, 1, 1.0f, false}, "In 0:00.001  [====================]   CLIP  Out 1 bytes"},
      {{0, 16000, 0, 0.1f, true},
       "In waiting for sound  [=============       ]  -20 dB  Out 0 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(voirec::meterLine(c.reading), c.line);
}

// ---------------------------------------------------------------------------
// The program.

// A sweep at half of full scale: every sample different.
std::vector<float> sweep(std::size_t count) {
  std::vector<float> x(count);
  double phase = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double hz = 300.0 + 2700.0 * static_cast<double>(n) / static_cast<double>(count);
    phase += 2.0 * M_PI * hz / kRate;
    x[n] = static_cast<float>(0.5 * std::sin(phase));
  }
  return x;
}

// What wav2voi writes for `x` at kRate: its streaming encoder.
Bytes wav2voiOf(std::span<const float> x) {
  encode::StreamEncoder encoder(kRate, 1, encode::EncodeOptions{});
  encoder.add(x);
  encoder.finishInput();
  Bytes bytes;
  encoder.encode([&](std::span<const uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return true;
  });
  return bytes;
}

Bytes asBytes(const std::string& s) {
  return {s.begin(), s.end()};
}

class Voirec : public ::testing::Test {
 protected:
  // The signal SDL's disk driver captures.
  void capture(const std::vector<float>& x) {
    dir_.write("in.raw", Bytes(reinterpret_cast<const uint8_t*>(x.data()),
                               reinterpret_cast<const uint8_t*>(x.data() + x.size())));
  }
  std::vector<std::string> command(std::vector<std::string> args) const {
    args.insert(args.begin(), {VOIREC_BINARY, "-r", "16k"});
    return args;
  }
  testing_support::Result run(std::vector<std::string> args) {
    return runTool(Spawn(command(std::move(args)), dir_.path()));
  }
  Bytes file(const std::string& name) const { return asBytes(slurp(dir_.path() / name)); }
  // Waits until `name` holds at least `bytes` bytes.
  void waitForBytes(const std::string& name, std::uintmax_t bytes) const {
    std::error_code error;
    while (fs::file_size(dir_.path() / name, error) < bytes || error) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  testing_support::TempDir dir_;
  ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
  ScopedEnv input_{"SDL_DISKAUDIOFILEIN", (dir_.path() / "in.raw").string()};
};

// A voice byte a second, at the player's rate: 2,071.5.
constexpr std::size_t kBytesASecond = 2072;

TEST_F(Voirec, RecordsWhatWav2voiWritesForTheSameSamples) {
  const ScopedEnv fast("SDL_DISKAUDIODELAY", "1");
  const std::vector<float> x = sweep(3 * kRate);
  capture(x);
  struct Case {
    std::vector<std::string> args;
    std::size_t samples;
  };
  const Case cases[] = {
      {{"-q", "-d", "1.5", "out.voi"}, 24000},
      {{"-q", "--to", "0:00.25", "out.voi"}, 4000},
      {{"-d", "=8286s", "out.voi"}, 8000},  // half a second at the player's rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const auto result = run(c.args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");  // no meter off a terminal
    EXPECT_TRUE(
        testing_support::sameBytes(file("out.voi"), wav2voiOf(std::span(x).first(c.samples))));
  }
}

// OUT.wav or .flac: the sound as malvix saves it, carrying the voice bits,
// which wav2voi takes back as they are; the voice file written meanwhile
// beside it gone.
TEST_F(Voirec, TheSoundAsTheEditorSavesIt) {
  const ScopedEnv fast("SDL_DISKAUDIODELAY", "1");
  const std::vector<float> x = sweep(kRate);
  capture(x);
  for (const std::string out : {"take.wav", "take.FLAC"}) {
    SCOPED_TRACE(out);
    ASSERT_EQ(run({"-q", "-d", "0.5", out}).status, 0);
    EXPECT_FALSE(fs::exists(dir_.path() / (out + ".voi")));
    const auto back = runTool(Spawn({WAV2VOI_BINARY, "-q", out, "back.voi"}, dir_.path()));
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(testing_support::sameBytes(file("back.voi"), wav2voiOf(std::span(x).first(8000))));
  }
  const auto refused = run({"-q", "take.mp3"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.rfind("voirec: Malvix cannot write .mp3 files", 0), 0u) << refused.err;
}

// --silence: from the first sound, to the start of the first pause as long
// as it says; a shorter pause kept. With -d the length counts from the
// sound.
TEST_F(Voirec, SilenceCutsWhereItSays) {
  const ScopedEnv fast("SDL_DISKAUDIODELAY", "1");
  const std::vector<float> tone = sweep(kRate);
  std::vector<float> x(kRate / 2, 0.0f);
  x.insert(x.end(), tone.begin(), tone.end());
  x.insert(x.end(), kRate / 2, 0.0f);  // half a second: kept
  x.insert(x.end(), tone.begin(), tone.end());
  x.insert(x.end(), 2 * kRate, 0.0f);  // the pause that ends it
  x.insert(x.end(), tone.begin(), tone.end());
  capture(x);
  // The sweep starts at sin(0): its first sample is no sound; the kept
  // part runs from the first above 1 %.
  std::size_t first = kRate / 2;
  while (std::abs(x[first]) <= 0.01f) ++first;
  std::size_t last = kRate / 2 + 5 * kRate / 2;  // after the second tone
  while (std::abs(x[last - 1]) <= 0.01f) --last;
  const auto result = run({"-q", "--silence", "1.0", "out.voi"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(testing_support::sameBytes(file("out.voi"),
                                         wav2voiOf(std::span(x).subspan(first, last - first))));
  ASSERT_EQ(run({"-q", "--silence", "1.0", "-d", "0.5", "out.voi"}).status, 0);
  EXPECT_TRUE(
      testing_support::sameBytes(file("out.voi"), wav2voiOf(std::span(x).subspan(first, 8000))));
}

// SIGTERM (and SIGINT) mid-recording: status 0 and the whole recording up
// to the signal, encoded as wav2voi encodes it.
TEST_F(Voirec, ASignalLeavesTheWholeRecordingUpToIt) {
  const std::vector<float> x = sweep(4 * kRate);  // real time: the signal comes within it
  capture(x);
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    fs::remove(dir_.path() / "out.voi");
    const pid_t child = testing_support::start(Spawn(command({"-q", "out.voi"}), dir_.path()));
    waitForBytes("out.voi", kBytesASecond);  // a second recorded, at least
    ::kill(child, sig);
    const auto result = testing_support::finish(child, dir_.path());
    ASSERT_EQ(result.status, 0) << result.err;
    const Bytes got = file("out.voi");
    ASSERT_GE(got.size(), kBytesASecond);
    // The samples kept are those whose encoding is as long as the file:
    // one of them gives exactly its bytes.
    const std::size_t around = got.size() * 8 * kRate / 16572;
    int matches = 0;
    for (std::size_t n = around - 12; n <= around + 12; ++n) {
      if (wav2voiOf(std::span(x).first(n)) == got) ++matches;
    }
    EXPECT_GE(matches, 1);
  }
}

// SIGKILL: what was written stays, a voice file as it was encoded as it
// came (the live encoding of the same samples begins with it), written in
// steps of less than a second.
TEST_F(Voirec, AKillLosesLessThanASecond) {
  const std::vector<float> x = sweep(4 * kRate);
  capture(x);
  const pid_t child = testing_support::start(Spawn(command({"-q", "out.voi"}), dir_.path()));
  std::uintmax_t last = 0, largestStep = 0;
  std::error_code error;
  while (last < 2 * kBytesASecond) {
    const std::uintmax_t size = fs::file_size(dir_.path() / "out.voi", error);
    if (!error && size > last) {
      largestStep = std::max(largestStep, size - last);
      last = size;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGKILL);
  EXPECT_EQ(testing_support::finish(child, dir_.path()).signal, SIGKILL);
  EXPECT_LT(largestStep, kBytesASecond);
  const Bytes got = file("out.voi");
  ASSERT_GE(got.size(), last);
  encode::LiveEncoder live(kRate);
  Bytes expected;
  live.add(x, expected);
  ASSERT_GE(expected.size(), got.size());
  EXPECT_TRUE(testing_support::sameBytes(
      got, Bytes(expected.begin(), expected.begin() + static_cast<long>(got.size()))));
}

// On a terminal: the meter's lines as it records, the last one kept with
// the bytes in the file; -q none.
TEST_F(Voirec, MeterOnATerminal) {
  const ScopedEnv fast("SDL_DISKAUDIODELAY", "20");
  capture(sweep(kRate));
  for (const bool quiet : {false, true}) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::vector<std::string> args = command({"-d", "0.5", "out.voi"});
    if (quiet) args.push_back("-q");
    const pid_t child = ::fork();
    if (child == 0) {
      ::dup2(slave, STDERR_FILENO);
      ::close(master);
      std::vector<char*> argv;
      argv.reserve(args.size() + 1);
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (::chdir(dir_.str().c_str()) != 0) _exit(126);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(slave);
    std::string shown;
    std::array<char, 4096> buffer{};
    for (ssize_t n; (n = ::read(master, buffer.data(), buffer.size())) > 0;) {
      shown.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    if (quiet) {
      EXPECT_EQ(shown, "");
      continue;
    }
    const std::string last = "\rIn 0:00.500  [";
    const std::size_t at = shown.rfind(last);
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string end = " bytes\x1B[K\r\n";  // the terminal's CR LF
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
    const std::size_t size = file("out.voi").size();  // about a thousand
    ASSERT_TRUE(size >= 1000 && size < 10000) << size;
    const std::string bytes =
        std::to_string(size / 1000) + "," + std::to_string(size % 1000 + 1000).substr(1);
    EXPECT_NE(shown.find("Out " + bytes + " bytes", at), std::string::npos) << shown.substr(at);
    EXPECT_NE(shown.find("-6 dB"), std::string::npos);  // the sweep at half of full scale
  }
}

// What cannot be done is one line and status 1; a wrong command line 2.
TEST_F(Voirec, FailuresAreOneLine) {
  const ScopedEnv fast("SDL_DISKAUDIODELAY", "1");
  capture(sweep(kRate));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {{"-q", "--device", "no such", "out.voi"}, 1, "voirec: cannot open no such: "},
      {{"-q", "-d", "1.0", "/dev/full"},
       1,
       "voirec: cannot write /dev/full: No space left on device; what was recorded before is "
       "kept\n"},
      {{"-q", "-d", "1.0", "no/such/out.voi"},
       1,
       "voirec: cannot write no/such/out.voi: No such file or directory\n"},
      {{"-q", "-r", "7999", "out.voi"}, 2, "voirec: -r 7999: not from 8000 to 192000\n"},
      {{"-q", "-d", "0", "out.voi"}, 2, "voirec: -d 0: not after the start\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    const auto result = run(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
    if (c.status == 1) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    }
  }
  // No audio at all.
  const ScopedEnv none("SDL_AUDIODRIVER", "no such driver");
  const auto result = run({"-q", "out.voi"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("voirec: no sound: ", 0), 0u) << result.err;
}

// A closed pipe: one line, status 1.
TEST_F(Voirec, AClosedPipeIsOneLine) {
  capture(sweep(kRate));
  std::array<int, 2> pipe{};
  ASSERT_EQ(::pipe(pipe.data()), 0);
  ::close(pipe[0]);
  const auto result = runTool(Spawn(command({"-q", "-"}), dir_.path(), -1, std::nullopt, pipe[1]));
  ::close(pipe[1]);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "voirec: cannot write -: Broken pipe; what was recorded before is kept\n");
}

}  // namespace
