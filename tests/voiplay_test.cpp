// voiplay: its times and totals for files of any size, the player stopping
// at a byte the ring lacks rather than playing what the ring held a lap
// before, and (the real binary, in real time) its progress on a terminal
// whose output is paused, which must neither hold up the sound nor Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "guest/voiplay/play_file.hpp"
#include "lib/voice/voice_time.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/api/voice_format.hpp"
#include "platform/host_port.hpp"
#include "platform/machine.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::TempDir;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kLargestDosFile = 0x7FFFFFFF;

// voiplay's player on a machine of the test's own, on the test clock: the
// delays and waits of the player's loop move time on, so it plays at once.
struct Played {
  int status = -1;
  std::string err;                    // what it wrote on standard error
  std::vector<std::string> progress;  // the progress lines, as written
};

struct VoiplayFixture : ::testing::Test {
  TempDir dir;
  std::unique_ptr<pc::Machine> m;
  std::unique_ptr<pc::HostPort> port;

  void boot() {
    pc::MachineConfig c;
    c.driveC = dir.str();
    m.reset();
    m = std::make_unique<pc::Machine>(c);
    port = std::make_unique<pc::HostPort>(*m);
    malvix::Reset_Program();
  }

  // Plays file `name` of drive C, the range given as voiplay's --from and
  // --to are (empty: not given); the `stopAfter`th progress line asks the
  // program to end as Ctrl-C does (0: never).
  Played play(const std::string& name, std::size_t stopAfter = 0,
              const malvix::voice::GivenRange& given = {}) {
    const std::string path = (dir.path() / name).string();
    Played out;
    voiplay::Playback p;
    p.name = name;
    p.given = given;
    const auto byteAt = [](const std::string& position) {
      uint64_t sample = 0;
      EXPECT_EQ(malvix::voice::parsePosition(position, sample), "") << position;
      return malvix::voice::byteNearest(sample);
    };
    if (!given.from.empty()) p.from = byteAt(given.from);
    if (!given.to.empty()) p.to = byteAt(given.to);
    p.hostBytes = std::filesystem::file_size(path);
    const auto handle = port->adoptHostFile(path);
    EXPECT_TRUE(handle.ok());
    p.handle = static_cast<int16_t>(handle.value());
    std::size_t lines = 0;
    p.progress = [&](std::string_view text) {
      out.progress.emplace_back(text);
      if (text.front() == '\r' && ++lines == stopAfter) port->requestTermination(130);
    };
    testing::internal::CaptureStderr();
    out.status = port->run([&] { voiplay::play(p); });
    out.err = testing::internal::GetCapturedStderr();
    return out;
  }
};

// Sizes as DOS presents them, which holds them at 2^31 - 1 bytes: an empty
// file is refused, a 1-byte one plays to its end, and every larger one
// plays for its first 2^31 - 1 bytes (17,278 minutes), said in one line when
// the file is longer. The larger ones are stopped after three progress
// lines. The files are sparse.
TEST_F(VoiplayFixture, FilesOfEverySize) {
  struct Case {
    uint64_t size;
    int status;
    const char* total;  // in the progress lines
    bool cut;           // a line says the file is longer than DOS reads
  };
  const Case cases[] = {
      {0, 1, nullptr, false},
      {1, 0, "0:00.000", false},
      {kLargestDosFile, 130, "287:58:02.233", false},
      {kLargestDosFile + 1, 130, "287:58:02.233", true},
      {4 * kGiB - 1, 130, "287:58:02.233", true},
      {4 * kGiB, 130, "287:58:02.233", true},
      {4 * kGiB + 1, 130, "287:58:02.233", true},
      {5 * kGiB, 130, "287:58:02.233", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    dir.sparse("BIG.VOI", c.size);
    boot();
    const Played p = play("BIG.VOI", 3);
    EXPECT_EQ(p.status, c.status);
    if (c.total == nullptr) {
      EXPECT_EQ(p.err, "voiplay: BIG.VOI is empty\n");
      EXPECT_TRUE(p.progress.empty());
      continue;
    }
    if (p.progress.empty()) {
      ADD_FAILURE() << "no progress shown; standard error: " << p.err;
      continue;
    }
    EXPECT_EQ(p.progress.front(), std::string("\rBIG.VOI  0:00.000 / ") + c.total + " ");
    // The line is ended when the file has played; after Ctrl-C, main erases it.
    EXPECT_EQ(p.progress.back() == "\n", c.status == 0);
    const std::string cut = "voiplay: BIG.VOI holds " + std::to_string(c.size) +
                            " bytes, more than DOS reads; playing its first 2147483647 "
                            "(287:58:02.233)\n";
    EXPECT_EQ(p.err, c.cut ? cut : "");
  }
}

// A range of the file plays alone, given in bytes, samples or times (the
// nearest byte at 16,571.97 samples a second); the progress shows the time
// played of the range and the range's length. The file: 1,000 bytes of a
// tone of two edges a byte (0Fh), 1,000 of silence, 1,000 of a tone of four
// edges a byte (33h), 1,000 of silence. An end past the file's stops there,
// with a warning; a start at or past it is one line and status 1.
TEST_F(VoiplayFixture, ARangeGivenInBytesSamplesOrTimesPlaysAlone) {
  std::vector<uint8_t> file(1000, 0x0F);
  file.resize(2000, 0x00);
  file.resize(3000, 0x33);
  file.resize(4000, 0x00);
  dir.write("R.VOI", file);
  const std::string pastEnd = "voiplay: --to is past the end of R.VOI (0:01.931); stopping there\n";
  struct Case {
    const char* from;
    const char* to;  // "": to the end
    int status;
    uint64_t edges;
    const char* length;  // of the range, in the progress lines
    std::string err;     // standard error
  };
  // A range the file does not hold is told in the terms it was given in.
  const Case cases[] = {
      {"0", "", 0, 2000 + 4000, "0:01.931", ""},
      {"1000b", "3064b", 0, 4000, "0:00.996", ""},
      {"=8000s", "=24512s", 0, 4000, "0:00.996", ""},     // the same bytes
      {"0:00.48274", "1.4791", 0, 4000, "0:00.996", ""},  // samples 8,000 and 24,512
      {"2000b", "2500b", 0, 1999, "0:00.241", ""},        // the last fall is the next byte's
      {"0:00:00", "0.9654", 0, 2000, "0:00.965", ""},     // bytes 0 to 2,000
      {"1000b", "2.5", 0, 4000, "0:01.448", pastEnd},     // stops at byte 4,000
      {"1000b", "=99999999s", 0, 4000, "0:01.448",
       "voiplay: --to is past the end of R.VOI (32000 samples); stopping there\n"},
      {"4000b", "", 1, 0, "",
       "voiplay: bad range: 4000b to the end of R.VOI, which has 4000 bytes\n"},
      {"4001b", "5000b", 1, 0, "",
       "voiplay: bad range: 4001b to 5000b of R.VOI, which has 4000 bytes\n"},
      {"3000b", "3000b", 1, 0, "",
       "voiplay: bad range: 3000b to 3000b of R.VOI, which has 4000 bytes\n"},
      {"2", "", 1, 0, "", "voiplay: bad range: 2 to the end of R.VOI, which lasts 0:01.931\n"},
      {"1.5", "=1", 1, 0, "", "voiplay: bad range: 1.5 to 1 of R.VOI, which lasts 0:01.931\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    boot();
    uint64_t edges = 0;
    port->setSpeakerSink([&](uint64_t, bool) { ++edges; });
    const Played p = play("R.VOI", 0, {c.from, c.to});
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(edges, c.edges);
    EXPECT_EQ(p.err, c.err);
    if (c.status != 0) continue;
    ASSERT_GE(p.progress.size(), 2u);
    // From nothing played to the whole range, then the line's end.
    const std::string of = std::string(" / ") + c.length + " ";
    EXPECT_EQ(p.progress.front(), "\rR.VOI  0:00.000" + of);
    EXPECT_EQ(p.progress[p.progress.size() - 2], "\rR.VOI  " + std::string(c.length) + of);
    EXPECT_EQ(p.progress.back(), "\n");
  }
}

// The ring is refilled in the program's loop; here one refill takes 20 s
// (the file's read hangs), longer than the 15.8 s the ring holds. The file
// is a lap of the ring of a tone (0Fh: one rising and one falling edge a
// byte), a lap of silence (00h), then 8,192 bytes of tone and a little
// silence. The player plays the first lap, the silence read so far, and
// stops at the first byte the late read has not yet brought; voiplay says
// so in one line and plays on from there once the read is done. Each byte
// of tone sounds exactly once: what the ring held a lap before (tone, where
// the silence was to come) never plays again.
TEST_F(VoiplayFixture, APlayerThatOutrunsItsRefillsStopsThereAndPlaysOnFromThere) {
  constexpr std::size_t kLap = voiplay::kRingBytes;
  constexpr std::size_t kTail = 8192;
  std::vector<uint8_t> file(kLap, 0x0F);
  file.resize(2 * kLap, 0x00);
  file.resize(2 * kLap + kTail, 0x0F);
  file.resize(2 * kLap + kTail + 64, 0x00);
  dir.write("LATE.VOI", file);
  boot();

  constexpr uint64_t kHang = 20 * pc::kPitInputHz;
  uint64_t resumed = 0;
  int reads = 0;
  m->dos().setReadFault([&](uint16_t) -> std::optional<int> {
    if (++reads == 3) {
      m->clock().advance(kHang);  // the read hangs while the player plays on
      resumed = m->clock().now();
    }
    return std::nullopt;
  });
  uint64_t edgesBefore = 0;
  uint64_t edgesAfter = 0;
  port->setSpeakerSink([&](uint64_t clock, bool) {
    if (resumed == 0 || clock < resumed) {
      ++edgesBefore;
    } else {
      ++edgesAfter;
    }
  });
  const Played p = play("LATE.VOI");
  EXPECT_EQ(p.status, 0) << p.err;
  ASSERT_NE(resumed, 0u) << "the third read never came";
  EXPECT_EQ(edgesBefore, 2 * kLap) << "the first lap of tone did not sound exactly once";
  EXPECT_EQ(edgesAfter, 2 * kTail) << "the last tone did not sound exactly once";
  const std::string start = "voiplay: reading LATE.VOI fell behind at 0:15.";
  const std::string end = "; playing on from there\n";
  EXPECT_EQ(p.err.rfind(start, 0), 0u) << p.err;
  EXPECT_TRUE(p.err.size() > end.size() &&
              p.err.compare(p.err.size() - end.size(), end.size(), end) == 0)
      << p.err;
  EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
  // The line is erased before that line, not left short of the end; the
  // next starts afresh and ends once the whole file has played.
  EXPECT_EQ(std::count(p.progress.begin(), p.progress.end(), voiplay::kEraseLine), 1);
  EXPECT_EQ(std::count(p.progress.begin(), p.progress.end(), "\n"), 1);
  ASSERT_FALSE(p.progress.empty());
  EXPECT_EQ(p.progress.back(), "\n");
}

// The real binary on a pseudo-terminal whose output is paused from the
// start, as Ctrl-S pauses a terminal: every write to it would wait. Its
// sound goes to a file through SDL's disk driver (48 kHz, 16-bit, mono, in
// real time). The file is a lap of the ring of tone, then silence: the
// tone must end after 15.8 s, not come round again from a ring that stopped
// being refilled; and SIGINT must end voiplay with status 130 although its
// terminal is still paused.
TEST(VoiplayOnATerminal, PausedOutputHoldsUpNeitherTheSoundNorCtrlC) {
  TempDir dir;
  constexpr std::size_t kLap = voiplay::kRingBytes;
  std::vector<uint8_t> file(kLap, 0x0F);
  file.resize(3 * kLap, 0x00);
  dir.write("TONE.VOI", file);
  const std::string voice = (dir.path() / "TONE.VOI").string();
  const std::string raw = (dir.path() / "card.raw").string();
  const std::string err = (dir.path() / "voiplay.err").string();

  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(tcflow(slave, TCOOFF), 0);  // what Ctrl-S does to the terminal
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The terminal is the controlling one and standard input and output;
    // standard error goes to a file, to be read afterwards.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(e, STDERR_FILENO);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    // As in the end-to-end scripts: SDL's libraries keep allocations to the
    // end of the process, which the leak detector would report.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    execl(VOIPLAY_BINARY, VOIPLAY_BINARY, voice.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);

  // 20 s of the card's sound: the tone's 15.8 s and more.
  constexpr std::size_t kRate = 48000;
  constexpr std::size_t kWanted = 20 * kRate * sizeof(int16_t);
  auto written = [&] {
    struct stat st {};
    return stat(raw.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  };
  const auto limit = std::chrono::steady_clock::now() + 120s;
  while (written() < kWanted && std::chrono::steady_clock::now() < limit &&
         waitpid(child, nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_GE(written(), kWanted) << "the card did not take 20 s of sound";

  kill(child, SIGINT);
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  if (ended == 0) {
    ADD_FAILURE() << "voiplay did not end on SIGINT";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "status " << status;
  }
  close(master);

  // The sound, in 50 ms windows: loud while the tone plays, silent from a
  // second after it ends to the 20th second.
  std::vector<int16_t> pcm(kWanted / sizeof(int16_t));
  std::ifstream(raw, std::ios::binary)
      .read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(kWanted));
  auto rms = [&](double from, double to) {
    double sum = 0;
    const auto a = static_cast<std::size_t>(from * kRate);
    const auto b = static_cast<std::size_t>(to * kRate);
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
    return std::sqrt(sum / static_cast<double>(b - a));
  };
  const double toneEnds = static_cast<double>(kLap * 8) / pc::kVoiceSampleRate;
  for (double t = 1.0; t + 0.05 < toneEnds - 1.0; t += 0.05) {
    ASSERT_GT(rms(t, t + 0.05), 3000) << "no tone at " << t << " s";
  }
  for (double t = toneEnds + 1.0; t + 0.05 < 20.0; t += 0.05) {
    ASSERT_LT(rms(t, t + 0.05), 100) << "sound at " << t << " s, after the tone ended";
  }
  std::ifstream e(err);
  const std::string errors((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
  EXPECT_EQ(errors.find("voiplay:"), std::string::npos) << errors;
}

}  // namespace
