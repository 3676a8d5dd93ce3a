// Tests for how voi2wav and wav2voi write their output: what each kind of
// output name becomes, the temporary file on signals, voi2wav's streaming
// render in constant memory, its WAV and RF64 headers, and its messages.
// The tools run as child processes of the real built binaries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/render/render_stream.hpp"
#include "lib/render/speaker_synth.hpp"
#include "lib/render/voice_chunk.hpp"
#include "lib/render/wav_writer.hpp"
#include "testing/run_tool.hpp"
#include "testing/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace render = malvix::render;
using Bytes = std::vector<std::uint8_t>;
using testing_support::collect;
using testing_support::finish;
using testing_support::hiddenNames;
using testing_support::Result;
using testing_support::runTool;
using testing_support::slurp;
using testing_support::Spawn;
using testing_support::start;

constexpr double kGain = 0.8;  // voi2wav's gain

void spill(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::string asString(const Bytes& b) {
  return {b.begin(), b.end()};
}

// Bytes of a voice file with runs, edges and noise in it.
Bytes voiceBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t part = i * 4 / count;
    bytes[i] = part == 0   ? std::uint8_t{0x0F}
               : part == 1 ? static_cast<std::uint8_t>(random())
               : part == 2 ? std::uint8_t{0xFF}
                           : static_cast<std::uint8_t>(i % 3 == 0 ? 0x81 : 0x00);
  }
  return bytes;
}

// The voice chunk voi2wav writes after `samples`, the bytes of its data
// chunk, rendered from `voice` at `rate` (lib/render/voice_chunk.hpp; its
// bytes are checked one by one in voice_chunk_test).
std::string voiceChunk(const Bytes& voice, int rate, std::string_view samples) {
  const uint64_t frames = render::VoiceRenderer::samplesFor(voice.size(), rate);
  EXPECT_EQ(samples.size(), 2 * frames);
  const uint32_t check =
      render::crc32({reinterpret_cast<const uint8_t*>(samples.data()), samples.size()});
  return asString(render::wavVoiceChunk(voice, {static_cast<uint32_t>(rate), frames, check}));
}

// The WAV file voi2wav made before it streamed: renderVoice over the whole
// range, written by libsndfile as 16-bit PCM WAV; then, since voi2wav keeps
// the voice bytes too, their chunk after the samples, counted in the RIFF
// size.
std::string libsndfileWav(const fs::path& scratch, const Bytes& voice, int rate) {
  const std::vector<std::int16_t> pcm =
      malvix::render::renderVoice(voice.data(), voice.size(), rate, kGain);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(scratch.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (file == nullptr) return {};
  EXPECT_EQ(sf_writef_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size())),
            static_cast<sf_count_t>(pcm.size()));
  sf_close(file);
  std::string data = slurp(scratch);
  fs::remove(scratch);
  const std::string chunk = voiceChunk(voice, rate, std::string_view(data).substr(44));
  const auto riffSize = static_cast<uint32_t>(data.size() - 8 + chunk.size());
  for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<char>(riffSize >> (8 * i));
  return data + chunk;
}

// ---------------------------------------------------------------------------
// Running a tool.

// Runs the child while reading everything it writes to `fd`, which does
// not wait: a child that never writes there cannot hang the test.
Result runReading(const Spawn& s, int fd, std::string& received) {
  const pid_t pid = start(s);
  if (s.stdoutFd >= 0) close(s.stdoutFd);
  char buffer[65536];
  bool exited = false;
  int raw = 0;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, exited ? 0 : 10);
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (exited) break;
    exited = waitpid(pid, &raw, WNOHANG) == pid;
  }
  close(fd);
  return collect(raw, s.dir);
}

// Reads what the child writes to the FIFO `fifo`, opened first without
// waiting, so a child that never opens it (or replaces it) cannot hang the
// test.
Result runReadingFifo(const Spawn& s, const fs::path& fifo, std::string& received) {
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  return runReading(s, fd, received);
}

// Reads what the child writes to its standard output, a pipe.
Result runReadingStdout(Spawn s, std::string& received) {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  EXPECT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  s.stdoutFd = fds[1];
  return runReading(s, fds[0], received);
}

char typeOf(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return '?';
  if (S_ISLNK(st.st_mode)) return 'l';
  if (S_ISREG(st.st_mode)) return '-';
  if (S_ISFIFO(st.st_mode)) return 'p';
  if (S_ISCHR(st.st_mode)) return 'c';
  if (S_ISDIR(st.st_mode)) return 'd';
  return 'x';
}

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// ---------------------------------------------------------------------------
// Every kind of output name, for both tools.

struct Tool {
  const char* name;
  std::string binary;
  fs::path input;
  std::string expected;  // what the tool writes for `input`
};

class ToolOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    const Bytes voice = voiceBytes(3000, 1);
    temp_.write("in.voi", voice);
    // A 16-bit WAV file of a 440 Hz tone for wav2voi.
    std::vector<std::int16_t> tone(22050);
    for (std::size_t n = 0; n < tone.size(); ++n) {
      tone[n] = static_cast<std::int16_t>(
          8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * static_cast<double>(n) / 22050.0));
    }
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open((dir_ / "tone.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_short(file, tone.data(), static_cast<sf_count_t>(tone.size()));
    sf_close(file);

    voi2wav_ = {"voi2wav", VOI2WAV_BINARY, dir_ / "in.voi",
                libsndfileWav(dir_ / "scratch.wav", voice, 44100)};
    wav2voi_ = {"wav2voi", WAV2VOI_BINARY, dir_ / "tone.wav", {}};
    const Result ref = runTool({{WAV2VOI_BINARY, "tone.wav", "ref.voi"}, dir_});
    ASSERT_EQ(ref.status, 0) << ref.err;
    wav2voi_.expected = slurp(dir_ / "ref.voi");
    fs::remove(dir_ / "ref.voi");
    ASSERT_GT(wav2voi_.expected.size(), 1000u);
  }

  // A character device of our own, with the null device's numbers, made in
  // `dir` so that a tool that wrongly replaced it would replace only this
  // one, never the system's. Empty without the right to make one.
  static std::optional<fs::path> nullDevice(const fs::path& dir) {
    const fs::path node = dir / "null.dev";
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return std::nullopt;
    return node;
  }

  testing_support::TempDir temp_;
  fs::path dir_;
  Tool voi2wav_, wav2voi_;
};

TEST_F(ToolOutput, EachKindOfNameIsWrittenAsWhatItIs) {
  const std::optional<fs::path> device = nullDevice(dir_);
  const std::string longName = std::string(251, 'n') + ".out";  // 255 characters
  struct Case {
    const char* what;
    std::string name;                                  // the output name given
    std::function<void(const fs::path& dir)> prepare;  // what is there before
    char type;                                         // what `name` is after
    std::string contentAt;  // where the output lands ("" for nowhere to look)
    mode_t mode;            // its mode
    int status;
    const char* error;  // the end of the one line on stderr, for status 1
  };
  const auto file = [](const char* name, mode_t mode) {
    return [=](const fs::path& dir) {
      spill(dir / name, "previous contents");
      fs::permissions(dir / name, static_cast<fs::perms>(mode));
    };
  };
  const auto link = [](const char* name, const char* to) {
    return [=](const fs::path& dir) { fs::create_symlink(to, dir / name); };
  };
  std::vector<Case> cases = {
      {"a new name", "new.out", [](const fs::path&) {}, '-', "new.out", 0644, 0, nullptr},
      {"a regular file of mode 0600", "private.out", file("private.out", 0600), '-', "private.out",
       0600, 0, nullptr},
      {"a link to a regular file", "link.out",
       [&](const fs::path& dir) {
         file("target.out", 0640)(dir);
         link("link.out", "target.out")(dir);
       },
       'l', "target.out", 0640, 0, nullptr},
      {"a link to a link in another folder", "chain.out",
       [&](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         file("end.out", 0604)(dir);
         link("sub/mid.out", "../end.out")(dir);
         link("chain.out", "sub/mid.out")(dir);
       },
       'l', "end.out", 0604, 0, nullptr},
      {"a dangling link", "dangling.out", link("dangling.out", "absent.out"), 'l', "absent.out",
       0644, 0, nullptr},
      {"a directory", "folder.out",
       [](const fs::path& dir) { fs::create_directory(dir / "folder.out"); }, 'd', "", 0, 1,
       ": Is a directory\n"},
      {"a link to itself", "loop.out", link("loop.out", "loop.out"), 'l', "", 0, 1,
       ": Too many levels of symbolic links\n"},
      {"a name of 255 characters", longName, [](const fs::path&) {}, '-', longName, 0644, 0,
       nullptr},
  };
  if (device) {
    cases.push_back(
        {"a character device", device->string(), [](const fs::path&) {}, 'c', "", 0, 0, nullptr});
    cases.push_back({"a link to a character device", "device.out",
                     [&](const fs::path& dir) { fs::create_symlink(*device, dir / "device.out"); },
                     'l', "", 0, 0, nullptr});
  } else {
    std::printf("note: no character device cases: mknod is not allowed here (%s)\n",
                std::strerror(errno));
  }
  for (const Tool* tool : {&voi2wav_, &wav2voi_}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tool->name) + ", " + c.what);
      testing_support::TempDir scratch;
      const fs::path& dir = scratch.path();
      c.prepare(dir);
      const Result run = runTool({{tool->binary, tool->input.string(), c.name}, dir});
      EXPECT_EQ(run.status, c.status) << run.err;
      EXPECT_TRUE(run.out.empty());
      const fs::path name = fs::path(c.name).is_absolute() ? fs::path(c.name) : dir / c.name;
      EXPECT_EQ(typeOf(name), c.type);
      if (c.status == 0) {
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.err, std::string(tool->name) + ": cannot write " + c.name + c.error);
      }
      if (!c.contentAt.empty()) {
        EXPECT_EQ(typeOf(dir / c.contentAt), '-');
        EXPECT_EQ(modeOf(dir / c.contentAt), c.mode);
        EXPECT_TRUE(slurp(dir / c.contentAt) == tool->expected) << "content differs";
      }
      if (c.type == 'c') {
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        EXPECT_EQ(st.st_rdev, makedev(1, 3));
      }
      if (c.type == 'd') {
        EXPECT_TRUE(fs::is_empty(name));
      }
      EXPECT_EQ(hiddenNames(dir), std::vector<std::string>{}) << "a temporary file was left";
    }

    SCOPED_TRACE(tool->name);
    {
      SCOPED_TRACE("a FIFO");
      ASSERT_EQ(mkfifo((dir_ / "out.fifo").c_str(), 0644), 0);
      std::string received;
      const Result run = runReadingFifo({{tool->binary, tool->input.string(), "out.fifo"}, dir_},
                                        dir_ / "out.fifo", received);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(typeOf(dir_ / "out.fifo"), 'p');
      EXPECT_TRUE(received == tool->expected) << received.size() << " bytes came through";
      fs::remove(dir_ / "out.fifo");
    }
    for (const char* name : {"-", "/dev/stdout"}) {
      SCOPED_TRACE(std::string(name) + " for standard output on a pipe");
      std::string received;
      const Result run =
          runReadingStdout({{tool->binary, tool->input.string(), name}, dir_}, received);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(received == tool->expected) << received.size() << " bytes came through";
    }
    {
      SCOPED_TRACE("- for standard output on a file");
      const Result run = runTool({{tool->binary, tool->input.string(), "-"}, dir_});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(run.out == tool->expected) << run.out.size() << " bytes on standard output";
      EXPECT_FALSE(fs::exists(dir_ / "-"));
    }
  }
}

// SIGINT, SIGTERM and SIGHUP while voi2wav writes: the temporary file goes,
// the output stays as it was, and the tool ends by that signal. The input is
// a FIFO kept open, so the tool is always in the middle of its output when
// the signal comes: it has written what it read and waits for more.
TEST_F(ToolOutput, SignalsWhileWritingLeaveNoTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    testing_support::TempDir scratch;
    const fs::path& dir = scratch.path();
    spill(dir / "out.wav", "previous contents");
    ASSERT_EQ(mkfifo((dir / "in.fifo").c_str(), 0644), 0);
    const pid_t pid = start({{VOI2WAV_BINARY, "in.fifo", "out.wav"}, dir});
    const int writer = open((dir / "in.fifo").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const Bytes voice = voiceBytes(20000, 2);
    ASSERT_EQ(write(writer, voice.data(), voice.size()), static_cast<ssize_t>(voice.size()));

    // The temporary file shows that the output is being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (hiddenNames(dir).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(hiddenNames(dir).size(), 1u) << "no temporary file appeared in 30 s";
    kill(pid, sig);
    const Result run = finish(pid, dir);
    close(writer);
    EXPECT_EQ(run.signal, sig) << "status " << run.status << ", " << run.err;
    EXPECT_EQ(hiddenNames(dir), std::vector<std::string>{});
    EXPECT_EQ(slurp(dir / "out.wav"), "previous contents");
  }
}

// ---------------------------------------------------------------------------
// voi2wav's streaming.

TEST(VoiceRenderer, BlocksRenderTheSameSamplesAsTheWhole) {
  const Bytes voice = voiceBytes(9001, 3);
  for (const int rate : {8000, 22050, 44100, 48000, 384000}) {
    const std::vector<std::int16_t> whole =
        malvix::render::renderVoice(voice.data(), voice.size(), rate, kGain);
    ASSERT_EQ(whole.size(), render::VoiceRenderer::samplesFor(voice.size(), rate));
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4095},
                                    std::size_t{4096}, std::size_t{4097}, voice.size()}) {
      SCOPED_TRACE(::testing::Message() << rate << " Hz, blocks of " << block);
      render::VoiceRenderer renderer(rate, kGain);
      std::vector<std::int16_t> streamed;
      for (std::size_t at = 0; at < voice.size(); at += block) {
        renderer.feed(voice.data() + at, std::min(block, voice.size() - at), streamed);
      }
      renderer.finish(streamed);
      ASSERT_EQ(streamed.size(), whole.size());
      const auto [a, b] = std::mismatch(streamed.begin(), streamed.end(), whole.begin());
      EXPECT_TRUE(a == streamed.end()) << "first difference at sample " << (a - streamed.begin());
    }
  }
  // Nothing fed: nothing rendered, as for an empty buffer.
  render::VoiceRenderer empty(44100, kGain);
  std::vector<std::int16_t> none;
  empty.finish(none);
  EXPECT_EQ(none, malvix::render::renderVoice(voice.data(), 0, 44100, kGain));
}

// RLIMIT_AS cannot bound a program built with AddressSanitizer, which
// reserves terabytes of address space for its shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define TOOL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOOL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(TOOL_TEST_ADDRESS_SANITIZER)
#define SKIP_UNDER_ADDRESS_SANITIZER()                                                          \
  GTEST_SKIP() << "built with AddressSanitizer, which reserves terabytes of address space, so " \
                  "RLIMIT_AS cannot bound it; a build without MALVIX_SANITIZE runs this test"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() static_cast<void>(0)
#endif

// Inputs too big to hold, or endless, under an address-space limit far
// below them: voi2wav seeks or skips to --from, renders block by block and
// writes as it goes.
TEST(Voi2wavStream, RendersInConstantMemory) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  testing_support::TempDir temp;
  const fs::path& dir = temp.path();
  constexpr rlim_t kLimit = 16u << 20;
  // A gibibyte of zeros that takes no room on disk.
  const uint64_t big = uint64_t{1} << 30;
  {
    const int fd = open((dir / "big.voi").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(big)), 0);
    close(fd);
  }
  struct Case {
    std::vector<std::string> args;
    uint64_t bytes;  // how many voice bytes that renders
    int rate;
  };
  const Case cases[] = {
      // A file 64 times the limit, its last 64 KiB.
      {{VOI2WAV_BINARY, "big.voi", "-", "--from", std::to_string(big - 65536) + "b"}, 65536, 44100},
      // An endless input, cut by --to, its output larger than the limit.
      {{VOI2WAV_BINARY, "/dev/zero", "-", "--to", "2621440b", "--rate", "8000"}, 2621440, 8000},
      {{VOI2WAV_BINARY, "/dev/zero", "-", "--from", "1000000b", "--to", "1100000b"}, 100000, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result run = runTool({c.args, dir, -1, kLimit});
    EXPECT_EQ(run.status, 0) << run.err << (run.signal ? strsignal(run.signal) : "");
    EXPECT_EQ(run.err, "");
    const uint64_t frames = render::VoiceRenderer::samplesFor(c.bytes, c.rate);
    // The samples, then the voice bytes (zeros) in their chunk.
    const std::string chunk = voiceChunk(Bytes(c.bytes, 0), c.rate, std::string(2 * frames, '\0'));
    ASSERT_EQ(run.out.size(), 44 + 2 * frames + chunk.size());
    EXPECT_EQ(run.out.substr(0, 44),
              asString(render::wavHeader(2 * frames, c.rate, false, chunk.size())));
    // Zeros hold the line low from the start: silence throughout.
    EXPECT_EQ(run.out.find_first_not_of('\0', 44), 44 + 2 * frames);
    EXPECT_TRUE(run.out.substr(44 + 2 * frames) == chunk);
  }
}

// Where the address space runs out after the program has started but before
// it has what it needs, voi2wav says so in one line and ends with status 1,
// never by an abort. The limits rise from where the loader itself cannot
// start the program (status 127) to where the render succeeds.
TEST(Voi2wavStream, RunningOutOfMemoryIsOneLineAndStatusOne) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  testing_support::TempDir temp;
  int outOfMemory = 0;
  bool done = false;
  for (rlim_t limit = 2u << 20; limit <= 64u << 20 && !done; limit += 256u << 10) {
    SCOPED_TRACE(::testing::Message() << "limit " << limit);
    const Result run = runTool(
        {{VOI2WAV_BINARY, "/dev/zero", "out.wav", "--to", "10000b"}, temp.path(), -1, limit});
    EXPECT_EQ(run.signal, 0) << strsignal(run.signal) << ": " << run.err;
    ASSERT_TRUE(run.status == 0 || run.status == 1 || run.status == 127) << run.err;
    if (run.status == 1) {
      EXPECT_EQ(run.err, "voi2wav: out of memory\n");
      ++outOfMemory;
    }
    done = run.status == 0;
  }
  EXPECT_TRUE(done) << "never rendered";
  EXPECT_GT(outOfMemory, 0) << "no limit fell between the loader's needs and the program's";
  EXPECT_EQ(hiddenNames(temp.path()), std::vector<std::string>{});
}

// Input through a pipe, and output to a pipe: with the length known from
// --to the header is exact; without it, the sizes are given as unknown on a
// pipe and completed on a file.
TEST(Voi2wavStream, PipedInputAndOutput) {
  testing_support::TempDir temp;
  const fs::path& dir = temp.path();
  const Bytes voice = voiceBytes(20000, 4);  // fits a pipe's buffer
  const auto piped = [&]() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], voice.data(), voice.size()), static_cast<ssize_t>(voice.size()));
    close(fds[1]);
    return fds[0];
  };
  const auto rendered = [&](std::size_t from, std::size_t to, int rate) {
    const std::vector<std::int16_t> pcm =
        malvix::render::renderVoice(voice.data() + from, to - from, rate, kGain);
    std::string bytes;
    for (const std::int16_t s : pcm) {
      bytes.push_back(static_cast<char>(s & 0xFF));
      bytes.push_back(static_cast<char>((s >> 8) & 0xFF));
    }
    return bytes;
  };
  // What libsndfile reads from a WAV file: its rate and samples.
  const auto readBack = [](const fs::path& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    std::string bytes;
    if (file == nullptr) return bytes;
    rate = info.samplerate;
    std::int16_t buffer[4096];
    sf_count_t n;
    while ((n = sf_readf_short(file, buffer, 4096)) > 0) {
      for (sf_count_t i = 0; i < n; ++i) {
        bytes.push_back(static_cast<char>(buffer[i] & 0xFF));
        bytes.push_back(static_cast<char>((buffer[i] >> 8) & 0xFF));
      }
    }
    sf_close(file);
    return bytes;
  };

  // Output to a FIFO, which cannot seek back to the header as a pipe cannot.
  ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
  {
    SCOPED_TRACE("known length, pipe to FIFO");
    const int in = piped();
    std::string out;
    const Result run = runReadingFifo(
        {{VOI2WAV_BINARY, "-", "out.fifo", "--from", "1000b", "--to", "15000b"}, dir, in},
        dir / "out.fifo", out);
    close(in);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string samples = rendered(1000, 15000, 44100);
    const std::string chunk =
        voiceChunk(Bytes(voice.begin() + 1000, voice.begin() + 15000), 44100, samples);
    EXPECT_TRUE(out == asString(render::wavHeader(samples.size(), 44100, false, chunk.size())) +
                           samples + chunk);
  }
  {
    SCOPED_TRACE("unknown length, pipe to FIFO");
    const int in = piped();
    std::string out;
    const Result run =
        runReadingFifo({{VOI2WAV_BINARY, "-", "out.fifo", "--from=7b", "--rate=22050"}, dir, in},
                       dir / "out.fifo", out);
    close(in);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string samples = rendered(7, voice.size(), 22050);
    // No voice chunk: readers take a data chunk of unknown size to the end.
    EXPECT_TRUE(out == asString(render::wavStreamHeader(22050)) + samples);
    spill(dir / "stream.wav", out);
    int rate = 0;
    EXPECT_TRUE(readBack(dir / "stream.wav", rate) == samples);
    EXPECT_EQ(rate, 22050);
  }
  {
    SCOPED_TRACE("unknown length, pipe to standard output on a file");
    const int in = piped();
    const Result run = runTool({{VOI2WAV_BINARY, "-", "-"}, dir, in});
    close(in);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string samples = rendered(0, voice.size(), 44100);
    const std::string chunk = voiceChunk(voice, 44100, samples);
    EXPECT_TRUE(run.out == asString(render::wavHeader(samples.size(), 44100, true, chunk.size())) +
                               samples + chunk);
  }
  {
    SCOPED_TRACE("unknown length, pipe to a file");
    const int in = piped();
    const Result run = runTool({{VOI2WAV_BINARY, "-", "out.wav"}, dir, in});
    close(in);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string samples = rendered(0, voice.size(), 44100);
    const std::string out = slurp(dir / "out.wav");
    const std::string chunk = voiceChunk(voice, 44100, samples);
    EXPECT_TRUE(out == asString(render::wavHeader(samples.size(), 44100, true, chunk.size())) +
                           samples + chunk);
    int rate = 0;
    EXPECT_TRUE(readBack(dir / "out.wav", rate) == samples);
  }
  {
    SCOPED_TRACE("a pipe that ends before --to, into a file");
    spill(dir / "out.wav", "previous contents");
    const int in = piped();
    const Result run = runTool({{VOI2WAV_BINARY, "-", "out.wav", "--to", "30000b"}, dir, in});
    close(in);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "voi2wav: --to is past the end of - (20000 bytes); stopping there\n");
    int rate = 0;
    EXPECT_TRUE(readBack(dir / "out.wav", rate) == rendered(0, 20000, 44100));
    EXPECT_EQ(hiddenNames(dir), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("a pipe that ends before --to, into a FIFO, told its length");
    const int in = piped();
    std::string out;
    const Result run = runReadingFifo(
        {{VOI2WAV_BINARY, "-", "out.fifo", "--to", "30000b"}, dir, in}, dir / "out.fifo", out);
    close(in);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "voi2wav: - ended before --to, after 20000 bytes (0:09.655), and the WAV header "
              "sent to out.fifo gave the length to --to\n");
  }
  {
    SCOPED_TRACE("a pipe that ends before --from");
    spill(dir / "out.wav", "previous contents");
    const int in = piped();
    const Result run = runTool({{VOI2WAV_BINARY, "-", "out.wav", "--from", "20000b"}, dir, in});
    close(in);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "voi2wav: bad range: 20000b to the end of -, which has 20000 bytes\n");
    EXPECT_EQ(slurp(dir / "out.wav"), "previous contents");
  }
}

// ---------------------------------------------------------------------------
// The header: RIFF while its 32-bit sizes hold the data, RF64 beyond.

std::uint32_t u32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                    static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint64_t u64(const Bytes& b, std::size_t at) {
  return u32(b, at) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
}

TEST(WavHeader, RiffWhileItsSizesHoldTheDataThenRf64) {
  const std::uint64_t limit = 0xFFFFFFFEull - 36;  // a RIFF size below 0xFFFFFFFF
  ASSERT_EQ(render::wavRiffLimit(render::kWavHeaderSize), limit);
  struct Case {
    std::uint64_t data;
    bool reserved;
    const char* riff;  // the first four bytes
    std::size_t size;  // the header's
  };
  const Case cases[] = {
      {0, false, "RIFF", 44},
      {3172652, false, "RIFF", 44},
      {limit, false, "RIFF", 44},  // a RIFF size of 0xFFFFFFFE
      {limit + 2, false, "RF64", 80},
      {uint64_t{5} << 30, false, "RF64", 80},
      {3172652, true, "RIFF", 80},
      {render::wavRiffLimit(render::kRf64HeaderSize), true, "RIFF", 80},
      {render::wavRiffLimit(render::kRf64HeaderSize) + 2, true, "RF64", 80},
      {render::wavRiffLimit(render::kRf64HeaderSize) + 2, false, "RIFF", 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.data << (c.reserved ? " reserved" : ""));
    const Bytes h = render::wavHeader(c.data, 48000, c.reserved);
    ASSERT_EQ(h.size(), c.size);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), c.riff);
    EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 12), "WAVE");
    EXPECT_EQ(std::string(h.end() - 8, h.end() - 4), "data");
    EXPECT_EQ(u32(h, c.size - 20), 48000u);  // fmt's rate
    if (std::string(c.riff) == "RIFF") {
      EXPECT_EQ(u32(h, 4), c.data + c.size - 8);
      EXPECT_EQ(u32(h, c.size - 4), c.data);
      if (c.size == 80) {
        EXPECT_EQ(std::string(h.begin() + 12, h.begin() + 16), "JUNK");
      }
    } else {
      EXPECT_EQ(u32(h, 4), 0xFFFFFFFFu);
      EXPECT_EQ(std::string(h.begin() + 12, h.begin() + 16), "ds64");
      EXPECT_EQ(u64(h, 20), c.data + 72);  // RIFF size
      EXPECT_EQ(u64(h, 28), c.data);       // data size
      EXPECT_EQ(u64(h, 36), c.data / 2);   // frames
      EXPECT_EQ(u32(h, c.size - 4), 0xFFFFFFFFu);
    }
  }
  const Bytes stream = render::wavStreamHeader(44100);
  ASSERT_EQ(stream.size(), 44u);
  EXPECT_EQ(u32(stream, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32(stream, 40), 0xFFFFFFFFu);
}

// libsndfile, an independent reader, takes each header for what it says: a
// file of over 4 GiB of samples behind an RF64 header (sparse, so it takes
// no room), and RIFF with and without the reserved JUNK chunk.
TEST(WavHeader, LibsndfileReadsWhatTheHeadersSay) {
  testing_support::TempDir temp;
  struct Case {
    std::uint64_t data;
    bool reserved;
    int format;
  };
  const Case cases[] = {
      {(uint64_t{4} << 30) + 200, false, SF_FORMAT_RF64},
      {4000, false, SF_FORMAT_WAV},
      {4000, true, SF_FORMAT_WAV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.data << (c.reserved ? " reserved" : ""));
    const fs::path path = temp.path() / "sparse.wav";
    const Bytes h = render::wavHeader(c.data, 44100, c.reserved);
    {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, h.data(), h.size()), static_cast<ssize_t>(h.size()));
      // The last sample is 0x1234, the rest zeros.
      const std::uint8_t last[2] = {0x34, 0x12};
      ASSERT_EQ(pwrite(fd, last, 2, static_cast<off_t>(h.size() + c.data - 2)), 2);
      close(fd);
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, c.format | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(static_cast<std::uint64_t>(info.frames), c.data / 2);
    EXPECT_EQ(sf_seek(file, info.frames - 1, SEEK_SET), info.frames - 1);
    std::int16_t sample = 0;
    EXPECT_EQ(sf_readf_short(file, &sample, 1), 1);
    EXPECT_EQ(sample, 0x1234);
    sf_close(file);
    fs::remove(path);
  }
}

// A header of unknown length on a pipe can give 4 GiB of samples at most:
// readers stop there. The writer writes up to its limit (lowered here) and
// fails; a header it can rewrite, or one of known length, has no such limit.
TEST(WavWriter, AStreamOfUnknownLengthStopsWhereItsHeaderEnds) {
  ASSERT_EQ(render::wavRiffLimit(render::kWavHeaderSize), 0xFFFFFFFEull - 36);
  testing_support::TempDir temp;
  const std::vector<std::int16_t> samples(100, 0x0101);
  struct Case {
    const char* what;
    bool pipe;
    std::optional<std::uint64_t> frames;
    std::size_t bytes;  // of samples written
    bool ok;
  };
  const Case cases[] = {
      {"a pipe, length unknown", true, std::nullopt, 150, false},
      {"a pipe, length known", true, 100, 200, true},
      {"a file, length unknown", false, std::nullopt, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2] = {-1, -1};
    if (c.pipe) {
      ASSERT_EQ(pipe(fds), 0);
    } else {
      fds[1] = open((temp.path() / "out.wav").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
      fds[0] = open((temp.path() / "out.wav").c_str(), O_RDONLY);
    }
    render::WavWriter writer(151);
    std::string error;
    ASSERT_TRUE(writer.begin(fds[1], c.frames, 8000, error)) << error;
    EXPECT_EQ(writer.write(samples, error), c.ok);
    EXPECT_EQ(error.find("--to gives the length") != std::string::npos, !c.ok) << error;
    if (c.ok) {
      EXPECT_TRUE(writer.finish(error)) << error;
    }
    close(fds[1]);
    std::string data(1000, '\0');
    data.resize(static_cast<std::size_t>(read(fds[0], data.data(), data.size())));
    close(fds[0]);
    const std::size_t header = c.pipe ? 44 : 80;
    EXPECT_EQ(data.size(), header + c.bytes);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
  }
}

// ---------------------------------------------------------------------------
// voi2wav's messages.

TEST(Voi2wavMessages, SayWhatIsWrong) {
  testing_support::TempDir temp;
  const fs::path& dir = temp.path();
  temp.write("in.voi", Bytes(100, 0x0F));
  const std::string usage = "usage: voi2wav [OPTIONS] IN.VOI OUT.wav   (voi2wav --help for more)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first;   // the first line of standard error
    bool usage = false;  // a usage error of the command line's shape: the usage line follows
  };
  const Case cases[] = {
      {{"in.voi", "out.wav", "--rate", "7999"}, 2, "voi2wav: --rate 7999: below 8000"},
      {{"in.voi", "out.wav", "--rate=384001"}, 2, "voi2wav: --rate 384001: above 384000"},
      {{"in.voi", "out.wav", "--rate", "fast"},
       2,
       "voi2wav: --rate fast: not a whole number of Hz (like 44100 or 44.1k)"},
      {{"in.voi", "out.wav", "--from", "-1"},
       2,
       "voi2wav: --from -1: not a position (a time like 83.5, 1:23.5 or 1:02:03; 1000s for a "
       "sample; 12000b for a byte)"},
      {{"in.voi", "out.wav", "--to", "12k"},
       2,
       "voi2wav: --to 12k: not a position (a time like 83.5, 1:23.5 or 1:02:03; 1000s for a "
       "sample; 12000b for a byte)"},
      {{"in.voi", "out.wav", "--to", "2000000000000000b"},
       2,
       "voi2wav: --to 2000000000000000b: past 1125899906842624 bytes, the most voi2wav reads"},
      {{"in.voi", "out.wav", "--to", "9007199254740996s"},
       2,
       "voi2wav: --to 9007199254740996s: past 9007199254740992 samples, the most voi2wav reads"},
      {{"in.voi", "out.wav", "--from", "999999999999"},
       2,
       "voi2wav: --from 999999999999: past 150977793:04:23.981, the most voi2wav reads"},
      {{"in.voi", "out.wav", "--from"}, 2, "voi2wav: --from: needs a value"},
      {{"in.voi", "out.wav", "--to="}, 2, "voi2wav: --to: the value is empty"},
      {{"in.voi", "out.wav", "--x"}, 2, "voi2wav: --x: unknown option", true},
      {{"-v", "in.voi", "out.wav"}, 2, "voi2wav: -v: unknown option", true},
      {{"in.voi", "out.wav", "more.wav"},
       2,
       "voi2wav: more.wav: unexpected argument (expected IN.VOI OUT.wav)",
       true},
      {{"in.voi"}, 2, "voi2wav: missing OUT.wav", true},
      {{}, 2, "voi2wav: missing IN.VOI and OUT.wav", true},
      {{"missing.voi", "out.wav"},
       1,
       "voi2wav: cannot read missing.voi: No such file or directory"},
      {{".", "out.wav"}, 1, "voi2wav: cannot read .: Is a directory"},
      {{"in.voi", "out.wav", "--from", "60b", "--to", "40b"},
       1,
       "voi2wav: bad range: 60b to 40b of in.voi, which has 100 bytes"},
      {{"in.voi", "out.wav", "--from", "100b", "--to", "101b"},
       1,
       "voi2wav: bad range: 100b to 101b of in.voi, which has 100 bytes"},
      {{"-", "out.wav", "--from", "9b", "--to", "9b"},  // standard input: /dev/null
       1,
       "voi2wav: bad range: 9b to 9b of -"},
      {{"in.voi", "no/such/out.wav"},
       1,
       "voi2wav: cannot write no/such/out.wav: No such file or directory"},
      {{"--", "in.voi", "-x"}, 0, ""},  // after --, a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {VOI2WAV_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result run = runTool({args, dir});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err, c.first + "\n" + (c.usage ? usage : ""));
    }
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
  }
}

}  // namespace
