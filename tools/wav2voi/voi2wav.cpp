// voi2wav: renders a Malvix voice file as a WAV file of the sound that
// would leave the PC speaker, for listening to and measuring on an ordinary
// computer. The bits become edges of the speaker's line exactly as the
// player sends them, kVoiceClocksPerSample PIT clocks apart, and the line
// goes through the same synthesizer the program plays through.
//
// The voice file is read, rendered and written a block at a time, so any
// length (hours, or an endless stream cut by --to) takes the same memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "host/process/standard_descriptors.hpp"
#include "host/sound/speaker_synth.hpp"
#include "replace_file.hpp"
#include "voice_stream.hpp"
#include "voice_wav.hpp"
#include "wav_stream.hpp"

namespace {

using malvix::voi::VoiceRenderer;

constexpr const char* kUsage =
    "usage: voi2wav IN.VOI OUT.wav [--from BYTE] [--to BYTE] [--rate HZ]\n";
constexpr int kDefaultRate = malvix::voi::kWavDefaultRate;
constexpr double kGain = malvix::voi::kWavGain;
// Offsets beyond this (a petabyte) are refused, so that every count of
// samples and bytes derived from them is exact in 64 bits.
constexpr uint64_t kMaxOffset = uint64_t{1} << 50;
// Voice bytes read and rendered at a time: at the highest rate they become
// about 1.5 MB of samples.
constexpr std::size_t kBlock = 4096;

struct Options {
  std::string in, out;
  std::optional<uint64_t> from, to;
  int rate = kDefaultRate;
};

// What is wrong with a command line, said in one line.
struct UsageError {
  std::string message;
};

template <typename T>
std::optional<T> parseNumber(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::variant<Options, UsageError> parseArgs(int argc, char** argv) {
  Options options;
  std::vector<std::string> names;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnd || arg == "-" || !arg.starts_with('-')) {
      names.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    // --name VALUE or --name=VALUE.
    std::string_view value;
    bool hasValue = false;
    if (const auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    const std::string name(arg);
    if (arg != "--from" && arg != "--to" && arg != "--rate") {
      return UsageError{"unknown option " + name};
    }
    if (!hasValue && i + 1 < argc) {
      value = argv[++i];
      hasValue = true;
    }
    if (!hasValue || value.empty()) return UsageError{name + " needs a value"};
    const std::string said = name + " " + std::string(value) + ": ";
    if (arg == "--rate") {
      const auto rate = parseNumber<int>(value);
      if (!rate) return UsageError{said + "not a whole number of Hz"};
      if (*rate < host::SpeakerSynth::kMinRate) {
        return UsageError{said + "below " + std::to_string(host::SpeakerSynth::kMinRate)};
      }
      if (*rate > host::SpeakerSynth::kMaxRate) {
        return UsageError{said + "above " + std::to_string(host::SpeakerSynth::kMaxRate)};
      }
      options.rate = *rate;
    } else {
      const auto byte = parseNumber<uint64_t>(value);
      if (!byte) return UsageError{said + "not a byte offset"};
      if (*byte > kMaxOffset) return UsageError{said + "beyond " + std::to_string(kMaxOffset)};
      (arg == "--from" ? options.from : options.to) = *byte;
    }
  }
  if (names.size() != 2) {
    return UsageError{"expected IN and OUT, got " + std::to_string(names.size()) +
                      (names.size() == 1 ? " name" : " names")};
  }
  options.in = names[0];
  options.out = names[1];
  return options;
}

std::string message(int code) {
  return std::generic_category().message(code != 0 ? code : EIO);
}

// Reads up to `size` bytes, fewer only at the end of the input.
bool readFully(int fd, uint8_t* data, std::size_t size, std::size_t& got, std::string& error) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = message(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The voice file as it is read: its name, descriptor, how far it has been
// read and, for a regular file, its size.
struct Input {
  std::string name;
  int fd = -1;
  std::optional<uint64_t> size;
  uint64_t at = 0;
};

enum class Failure { kNone, kRead, kRange };

// Says that [from, to) is not a range of the input's bytes: `has`, how
// many there are, where that is known.
int badRange(const Input& in, uint64_t from, std::optional<uint64_t> to,
             std::optional<uint64_t> has) {
  const std::string end = to ? std::to_string(*to) : "the end";
  const std::string size = has ? ", which has " + std::to_string(*has) + " bytes" : "";
  std::fprintf(stderr, "voi2wav: bad range: bytes %llu to %s of %s%s\n",
               static_cast<unsigned long long>(from), end.c_str(), in.name.c_str(), size.c_str());
  return 1;
}

int run(const Options& options) {
  Input in;
  in.name = options.in;
  std::string error;
  if (options.in == "-") {
    in.fd = STDIN_FILENO;
  } else {
    in.fd = ::open(options.in.c_str(), O_RDONLY | O_CLOEXEC);
  }
  struct stat st {};
  int code = 0;
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
    code = errno;
  } else if (S_ISDIR(st.st_mode)) {
    code = EISDIR;
  }
  if (code != 0) {
    std::fprintf(stderr, "voi2wav: cannot read %s: %s\n", options.in.c_str(),
                 message(code).c_str());
    return 1;
  }
  if (S_ISREG(st.st_mode)) in.size = static_cast<uint64_t>(st.st_size);

  // The range: checked against the size where it is known, else as the
  // bytes come.
  const uint64_t from = options.from.value_or(0);
  const std::optional<uint64_t> to = options.to ? options.to : in.size;
  if ((to && from >= *to) || (in.size && *to > *in.size)) {
    return badRange(in, from, to, in.size);
  }
  std::vector<uint8_t> block(kBlock);
  std::size_t got = 0;
  if (from > 0 && in.size && ::lseek(in.fd, static_cast<off_t>(from), SEEK_SET) >= 0) {
    in.at = from;
  }
  while (in.at < from) {  // an input that cannot seek: skipped by reading
    const uint64_t want = std::min<uint64_t>(kBlock, from - in.at);
    if (!readFully(in.fd, block.data(), want, got, error)) {
      std::fprintf(stderr, "voi2wav: cannot read %s: %s\n", options.in.c_str(), error.c_str());
      return 1;
    }
    in.at += got;
    if (got < want) return badRange(in, from, to, in.at);
  }
  // The first block before the output is touched, so that an empty range
  // leaves it as it was.
  const auto nextBlock = [&](std::string& err) {
    const uint64_t want = to ? std::min<uint64_t>(kBlock, *to - in.at) : kBlock;
    if (!readFully(in.fd, block.data(), want, got, err)) return false;
    in.at += got;
    return true;
  };
  if (!nextBlock(error)) {
    std::fprintf(stderr, "voi2wav: cannot read %s: %s\n", options.in.c_str(), error.c_str());
    return 1;
  }
  if (got == 0) return badRange(in, from, to, in.at);

  std::optional<uint64_t> frames;
  if (to) frames = VoiceRenderer::samples_for(*to - from, options.rate);
  Failure failure = Failure::kNone;
  const bool written = malvix::voi::replace_file(
      options.out,
      [&](int fd, std::string& err) {
        malvix::voi::WavWriter wav;
        VoiceRenderer renderer(options.rate, kGain);
        std::vector<int16_t> pcm;
        if (!wav.begin(fd, frames, options.rate, err)) return false;
        while (got > 0) {
          pcm.clear();
          renderer.feed(block.data(), got, pcm);
          if (!wav.write(pcm, err)) return false;
          if (to && in.at == *to) break;
          if (!nextBlock(err)) {
            failure = Failure::kRead;
            return false;
          }
        }
        if (to && in.at < *to) {
          failure = Failure::kRange;
          return false;
        }
        pcm.clear();
        renderer.finish(pcm);
        return wav.write(pcm, err) && wav.finish(err);
      },
      error);
  if (written) return 0;
  switch (failure) {
    case Failure::kRange:
      return badRange(in, from, to, in.at);
    case Failure::kRead:
      std::fprintf(stderr, "voi2wav: cannot read %s: %s\n", options.in.c_str(), error.c_str());
      return 1;
    case Failure::kNone:
      break;
  }
  std::fprintf(stderr, "voi2wav: cannot write %s: %s\n", options.out.c_str(), error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  host::openMissingStandardDescriptors();
  malvix::voi::end_when_out_of_memory("voi2wav");
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs(
        "Renders bytes [BYTE, BYTE) of IN.VOI (default: all of it) as the PC speaker\n"
        "plays them: band-limited, through a 30 Hz DC blocker and a 7 kHz speaker\n"
        "low-pass, into a 16-bit mono WAV file at HZ samples per second (default\n"
        "44100, from 8000 to 384000). Sample n of OUT.wav is time n / HZ after the\n"
        "first bit. The forms --from=BYTE, --to=BYTE and --rate=HZ work too.\n"
        "IN may be - for standard input, OUT - for standard output. The file is\n"
        "read and written as it is rendered, so an input of any length, even an\n"
        "endless one cut by --to, takes the same memory. Past 4 GiB the output is\n"
        "RF64. OUT may be a FIFO or a device, written straight through; a regular\n"
        "file is replaced whole, keeping its mode, or not at all; a symbolic link\n"
        "is followed. Written to a pipe with no --to and an input of unknown\n"
        "length, the WAV header gives its sizes as unknown (0xFFFFFFFF), which\n"
        "readers take to 4 GiB: there such a stream stops, with status 1.\n"
        "Exit status: 0 done, 1 input unreadable, range outside the file, output\n"
        "unwritable or out of memory, 2 usage.\n",
        stdout);
    return 0;
  }
  try {
    const std::variant<Options, UsageError> parsed = parseArgs(argc, argv);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
      std::fprintf(stderr, "voi2wav: %s\n", usage->message.c_str());
      std::fputs(kUsage, stderr);
      return 2;
    }
    return run(std::get<Options>(parsed));
  } catch (const std::bad_alloc&) {
    std::fputs("voi2wav: out of memory\n", stderr);
    return 1;
  }
}
