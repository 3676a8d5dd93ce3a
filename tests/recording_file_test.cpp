// The file named on the editor's command line made ready for the virtual
// PC: a voice file where it is, a pipe read to its end with only what the
// program can load kept in memory, an audio file converted into memory
// exactly as wav2voi converts it and only as far as the program can load
// it, the whole file's length known for the messages, and every file it
// cannot take refused in one line naming it.
#include "host/app/recording_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/app/recovery_start.hpp"
#include "lib/cli/progress.hpp"
#include "testing/run_tool.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::runTool;
using testing_support::TempDir;

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> firstOf(const std::vector<uint8_t>& bytes, uint64_t count) {
  return {bytes.begin(),
          bytes.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(count, bytes.size()))};
}

// The size of the memory file a recording holds.
uint64_t sizeOfMemoryFile(const host::Recording& recording) {
  struct stat st {};
  EXPECT_EQ(::fstat(recording.memoryFd, &st), 0);
  return static_cast<uint64_t>(st.st_size);
}

// Opens "-" with standard input a pipe that `fill` writes into from another
// thread, its end closed after.
std::optional<host::Recording> openStandardInput(const std::function<void(int)>& fill,
                                                 std::string& error,
                                                 const host::Reading& reading = {}) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(ends[0], STDIN_FILENO);
  ::close(ends[0]);
  std::thread writer([&fill, to = ends[1]] {
    fill(to);
    ::close(to);
  });
  auto recording = host::openRecording("-", error, reading);
  writer.join();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  return recording;
}

// Writes `count` bytes: those of `head` first, zeros after.
void writeBytes(int to, const std::vector<uint8_t>& head, uint64_t count) {
  const std::vector<uint8_t> zeros(1 << 20);
  for (uint64_t done = 0; done < count;) {
    const bool inHead = done < head.size();
    const uint8_t* from = inHead ? head.data() + done : zeros.data();
    const uint64_t most = inHead ? head.size() - done : zeros.size();
    const ssize_t n = ::write(to, from, static_cast<std::size_t>(std::min(most, count - done)));
    if (n <= 0) return;
    done += static_cast<uint64_t>(n);
  }
}

// A file of the tools' making, through /bin/sh in `dir`.
void make(const std::filesystem::path& dir, const std::string& command) {
  const auto made = runTool({{"/bin/sh", "-c", command}, dir});
  ASSERT_EQ(made.status, 0) << command << ": " << made.err;
}

struct RecordingFile : ::testing::Test {
  TempDir dir;
  std::string at(const char* name) const { return (dir.path() / name).string(); }
  void SetUp() override {
    dir.write("take.voi", {0x0F, 0xF0, 0x55});
    dir.write("empty.voi", {});
    const auto sox = runTool({{"/bin/sh", "-c",
                               "sox -R -D -n -r 22050 -c 2 -b 16 tone.wav synth 0.5 sine 300 && "
                               "sox -R -D -n -r 8000 -c 1 -b 16 silent.wav trim 0 0"},
                              dir.path()});
    ASSERT_EQ(sox.status, 0) << sox.err;
  }
};

TEST_F(RecordingFile, AVoiceFileIsPresentedWhereItIs) {
  std::string error;
  for (const char* name : {"take.voi", "empty.voi"}) {
    const auto recording = host::openRecording(at(name), error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->hostPath, fs::canonical(at(name)).string());
    EXPECT_EQ(recording->memoryFd, -1);
    EXPECT_EQ(recording->convertedFrom, "");
    EXPECT_EQ(recording->voiceBytes, fs::file_size(at(name)));
  }
}

TEST_F(RecordingFile, APipeIsReadIntoMemoryToItsEnd) {
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  std::thread writer([this] {
    std::ofstream out(at("pipe"), std::ios::binary);
    for (int i = 0; i < 100000; ++i) out.put(static_cast<char>(i * 7));
  });
  std::string error;
  const auto recording = host::openRecording(at("pipe"), error);
  writer.join();
  ASSERT_TRUE(recording) << error;
  ASSERT_GE(recording->memoryFd, 0);
  const std::vector<uint8_t> got = bytesOf(recording->hostPath);
  ASSERT_EQ(got.size(), 100000u);
  EXPECT_EQ(recording->voiceBytes, 100000u);
  for (int i = 0; i < 100000; i += 997) EXPECT_EQ(got[static_cast<std::size_t>(i)], uint8_t(i * 7));
  ::close(recording->memoryFd);
}

TEST_F(RecordingFile, AnAudioFileIsConvertedAsWav2voiConvertsIt) {
  const auto wav2voi = runTool({{WAV2VOI_BINARY, "tone.wav", "tone.voi"}, dir.path()});
  ASSERT_EQ(wav2voi.status, 0) << wav2voi.err;
  std::string error;
  const auto recording = host::openRecording(at("tone.wav"), error);
  ASSERT_TRUE(recording) << error;
  EXPECT_EQ(recording->convertedFrom, "WAV audio");
  ASSERT_GE(recording->memoryFd, 0);
  const std::vector<uint8_t> converted = bytesOf(recording->hostPath);
  EXPECT_EQ(converted.size(), 1036u);  // 0.5 s at 16,571.97 samples a second, 8 a byte
  EXPECT_EQ(converted, bytesOf(at("tone.voi")));
  EXPECT_EQ(recording->voiceBytes, 1036u);
  EXPECT_EQ(recording->audioMilliseconds, 500u);
  ::close(recording->memoryFd);
}

TEST_F(RecordingFile, WhatCannotBeTakenIsOneLineNamingIt) {
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {at("missing.voi"), at("missing.voi") + ": No such file or directory"},
      {dir.str(), dir.str() + ": is a folder, not a file"},
      {"/dev/null", "/dev/null: is not a regular file (a device); copy it into a file first"},
      {at("silent.wav"),
       at("silent.wav") + ": is WAV audio that cannot be converted (it holds no audio)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(host::openRecording(c.name, error));
    EXPECT_EQ(error, c.error);
  }
}

// A stream is read to its end, so that its length is known and its writer
// ends as it would with `cat`, but only the first bytes the program can
// load are kept: the memory file holds those, whatever the stream's length,
// 2 GiB and more included (past what 31 or 32 bits count).
TEST_F(RecordingFile, AStreamKeepsOnlyWhatTheProgramLoadsAndCountsTheRest) {
  std::signal(SIGPIPE, SIG_IGN);  // a writer left alone by a fault fails, not the test
  const std::vector<uint8_t> head = TempDir::pattern(host::kMostLoaded + 5000, 0x3C);
  struct Case {
    uint64_t bytes;
    uint64_t mostKept;
  };
  const Case cases[] = {
      {0, host::kMostLoaded},
      {1, host::kMostLoaded},
      {host::kMostLoaded - 1, host::kMostLoaded},
      {host::kMostLoaded, host::kMostLoaded},
      {host::kMostLoaded + 1, host::kMostLoaded},
      {(uint64_t{1} << 31) + 4097, host::kMostLoaded},
      // Less kept than the first bytes looked at for a format.
      {10000, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string error;
    const auto recording = openStandardInput([&](int to) { writeBytes(to, head, c.bytes); }, error,
                                             {c.mostKept, nullptr});
    ASSERT_TRUE(recording) << error;
    ASSERT_GE(recording->memoryFd, 0);
    EXPECT_EQ(recording->voiceBytes, c.bytes);
    EXPECT_EQ(recording->convertedFrom, "");
    EXPECT_EQ(sizeOfMemoryFile(*recording), std::min(c.bytes, c.mostKept));
    EXPECT_EQ(bytesOf(recording->hostPath), firstOf(head, std::min(c.bytes, c.mostKept)));
    ::close(recording->memoryFd);
  }
}

// Audio on a stream is kept whole (its conversion needs all of it) and
// converted as the same file named is.
TEST_F(RecordingFile, AudioOnAStreamIsConvertedAsTheFileIs) {
  make(dir.path(), "sox tone.wav tone.flac");
  for (const char* name : {"tone.wav", "tone.flac"}) {
    SCOPED_TRACE(name);
    std::string error;
    const auto named = host::openRecording(at(name), error);
    ASSERT_TRUE(named) << error;
    const std::vector<uint8_t> file = bytesOf(at(name));
    const auto piped = openStandardInput([&](int to) { writeBytes(to, file, file.size()); }, error);
    ASSERT_TRUE(piped) << error;
    EXPECT_EQ(piped->convertedFrom, named->convertedFrom);
    EXPECT_EQ(bytesOf(piped->hostPath), bytesOf(named->hostPath));
    EXPECT_EQ(piped->voiceBytes, 1036u);
    EXPECT_EQ(piped->audioMilliseconds, 500u);
    ::close(named->memoryFd);
    ::close(piped->memoryFd);
  }
}

// An audio file longer than the program loads is converted only that far:
// the bytes kept are the first of wav2voi's whole conversion, byte for
// byte, and the whole file's length is that conversion's. 250 s of sound
// make 517,875 bytes of voice, more than the 420,466 kept.
TEST_F(RecordingFile, AnAudioFileIsConvertedOnlyAsFarAsTheProgramLoads) {
  make(dir.path(),
       "sox -R -D -n -r 8000 -c 1 -b 16 long.wav synth 250 sine 300-3000 tremolo 2 80 && " +
           std::string(WAV2VOI_BINARY) + " long.wav long.voi");
  const std::vector<uint8_t> whole = bytesOf(at("long.voi"));
  const std::vector<uint8_t> tone = [this] {
    make(dir.path(), std::string(WAV2VOI_BINARY) + " tone.wav tone.voi");
    return bytesOf(at("tone.voi"));
  }();
  ASSERT_EQ(whole.size(), 517875u);
  struct Case {
    const char* name;
    uint64_t mostKept;
    const std::vector<uint8_t>& all;
    uint64_t milliseconds;
  };
  const Case cases[] = {
      {"long.wav", host::kMostLoaded, whole, 250000},
      {"tone.wav", 1, tone, 500},
      {"tone.wav", 1035, tone, 500},
      {"tone.wav", 1036, tone, 500},
      {"tone.wav", 5000, tone, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " keeping " << c.mostKept);
    std::string error;
    const auto recording = host::openRecording(at(c.name), error, {c.mostKept, nullptr});
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->convertedFrom, "WAV audio");
    EXPECT_EQ(recording->voiceBytes, c.all.size());
    EXPECT_EQ(recording->audioMilliseconds, c.milliseconds);
    EXPECT_EQ(sizeOfMemoryFile(*recording), std::min<uint64_t>(c.all.size(), c.mostKept));
    EXPECT_EQ(bytesOf(recording->hostPath), firstOf(c.all, c.mostKept));
    ::close(recording->memoryFd);
  }
}

// A file Malvix saved as sound gives back the voice bits it carries, as
// far as the program loads them; the whole file is as long as those bits.
TEST_F(RecordingFile, TheVoiceBitsAFileCarriesAreKeptAsFarAsTheProgramLoads) {
  const std::vector<uint8_t> voice = TempDir::pattern(3000, 0x11);
  dir.write("saved.voi", voice);
  make(dir.path(), std::string(VOI2WAV_BINARY) + " saved.voi saved.wav");
  for (const uint64_t most : {uint64_t{1000}, uint64_t{3000}, host::kMostLoaded}) {
    SCOPED_TRACE(most);
    std::string error;
    const auto recording = host::openRecording(at("saved.wav"), error, {most, nullptr});
    ASSERT_TRUE(recording) << error;
    EXPECT_TRUE(recording->keptVoiceBits);
    EXPECT_EQ(recording->voiceBytes, 3000u);
    EXPECT_EQ(recording->audioMilliseconds, 1448u);  // 3,000 bytes play 1.448 s
    EXPECT_EQ(bytesOf(recording->hostPath), firstOf(voice, most));
    ::close(recording->memoryFd);
  }
}

// The lines a terminal is left showing after `written`: "\r" back to the
// line's start, ESC [ K erasing the rest of it, "\r\n" a new line.
std::vector<std::string> linesLeft(const std::string& written) {
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    std::string& line = lines.back();
    const char c = written[i];
    if (c == '\r') {
      at = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      at = 0;
    } else if (written.compare(i, 3, "\x1B[K") == 0) {
      line.resize(at);
      i += 2;
    } else {
      if (at < line.size()) {
        line[at] = c;
      } else {
        line.push_back(c);
      }
      ++at;
    }
  }
  return lines;
}

// All a pseudo-terminal's master holds now.
std::string drain(int master) {
  std::string shown;
  char buffer[4096];
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(master, &set);
    timeval none{0, 0};
    if (::select(master + 1, &set, nullptr, nullptr, &none) <= 0) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  return shown;
}

// How far reading and converting are is shown on a terminal, as the tools
// show it: here a terminal of our own and a clock by which every line is
// due, or every line but the last of a conversion. What the terminal is
// left showing is the work's end: the reading's line of a conversion
// erased, its encoding's at 100 %, a stream's whole amount; never a share
// short of the end.
TEST_F(RecordingFile, ProgressEndsAtTheWorksEndOnATerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  using Clock = malvix::cli::Progress::Clock;
  // Each reading of the clock 2 s on, up to `due` readings; then it stands.
  int readings = 0;
  int due = INT_MAX;
  const auto clock = [&, t = Clock::now()]() mutable {
    if (++readings <= due) t += std::chrono::seconds(2);
    return t;
  };
  std::string error;
  const std::string encoded = "malvix: encoding " + at("tone.wav") + "  100%";
  {
    malvix::cli::Progress progress(slave, true, clock);
    const auto converted =
        host::openRecording(at("tone.wav"), error, {host::kMostLoaded, &progress});
    ASSERT_TRUE(converted) << error;
    ::close(converted->memoryFd);
  }
  const std::string shown = drain(master);
  EXPECT_NE(shown.find("\rmalvix: reading " + at("tone.wav") + "  100%"), std::string::npos)
      << shown;
  EXPECT_EQ(linesLeft(shown), (std::vector<std::string>{encoded, ""})) << shown;
  // Again, the clock standing before the last line was due.
  due = readings - 1;
  readings = 0;
  {
    malvix::cli::Progress progress(slave, true, clock);
    const auto converted =
        host::openRecording(at("tone.wav"), error, {host::kMostLoaded, &progress});
    ASSERT_TRUE(converted) << error;
    ::close(converted->memoryFd);
  }
  EXPECT_EQ(linesLeft(drain(master)), (std::vector<std::string>{encoded, ""}));
  // A stream kept: its whole amount.
  due = INT_MAX;
  {
    malvix::cli::Progress progress(slave, true, clock);
    const std::vector<uint8_t> bytes = TempDir::pattern(300000);
    const auto streamed = openStandardInput([&](int to) { writeBytes(to, bytes, bytes.size()); },
                                            error, {host::kMostLoaded, &progress});
    ASSERT_TRUE(streamed) << error;
    ::close(streamed->memoryFd);
  }
  EXPECT_EQ(linesLeft(drain(master)),
            (std::vector<std::string>{"malvix: reading standard input  0.3 MB", ""}));
  ::close(master);
  ::close(slave);
}

// A FIFO cannot be read again: after the recording was read from it, no
// journal is started, which would open it again and wait for a writer that
// is gone. A writer waiting here would be let in by such an opening.
TEST_F(RecordingFile, AFifoKeepsNoJournal) {
  const testing_support::ScopedEnv state("XDG_STATE_HOME", at("state"));
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  std::atomic<bool> written{false};
  std::thread writer([this, &written] {
    ::close(::open(at("pipe").c_str(), O_WRONLY | O_CLOEXEC));
    written = true;
  });
  host::Settings settings;
  settings.input = at("pipe");
  bool asked = false;
  host::StartFacts facts;
  host::startJournal(settings, facts, at("pipe"), {640, 467105, 630591},
                     [&](const host::RecoveryOffer&) {
                       asked = true;
                       return host::RecoveryAnswer::kLater;
                     });
  EXPECT_EQ(facts.journal.name, "");
  EXPECT_FALSE(asked);
  // Lets the writer in, if nothing did, once it waits.
  while (!written) {
    ::close(::open(at("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  writer.join();
}

}  // namespace
