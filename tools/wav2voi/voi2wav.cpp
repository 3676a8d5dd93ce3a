// voi2wav: renders a Malvix voice file as a WAV file of the sound that
// would leave the PC speaker, for listening to and measuring on an ordinary
// computer. The bits become edges of the speaker's line exactly as the
// player sends them, kVoiceClocksPerSample PIT clocks apart, and the line
// goes through the same synthesizer the program plays through.
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/process/standard_descriptors.hpp"
#include "host/sound/speaker_synth.hpp"
#include "replace_file.hpp"

namespace {

constexpr const char* kUsage =
    "usage: voi2wav IN.VOI OUT.wav [--from BYTE] [--to BYTE] [--rate HZ]\n";
constexpr int kDefaultRate = 44100;
// As loud as the synthesizer goes without ever clipping, whatever the bits.
constexpr double kGain = 0.8;

struct Options {
  std::string in, out;
  std::optional<uint64_t> from, to;
  int rate = kDefaultRate;
};

template <typename T>
std::optional<T> parseNumber(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Parses the command line; nullopt on a usage error.
std::optional<Options> parseArgs(int argc, char** argv) {
  Options options;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!arg.starts_with("--")) {
      paths.emplace_back(arg);
      continue;
    }
    // --name VALUE or --name=VALUE.
    std::string_view value;
    if (const auto eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return std::nullopt;
    }
    if (arg == "--from" || arg == "--to") {
      const auto byte = parseNumber<uint64_t>(value);
      if (!byte) return std::nullopt;
      (arg == "--from" ? options.from : options.to) = *byte;
    } else if (arg == "--rate") {
      const auto rate = parseNumber<int>(value);
      if (!rate || *rate < host::SpeakerSynth::kMinRate || *rate > host::SpeakerSynth::kMaxRate) {
        return std::nullopt;
      }
      options.rate = *rate;
    } else {
      return std::nullopt;
    }
  }
  if (paths.size() != 2) return std::nullopt;
  options.in = paths[0];
  options.out = paths[1];
  return options;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::generic_category().message(errno);
    return false;
  }
  uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  const bool failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  if (failed) {
    error = std::generic_category().message(code != 0 ? code : EIO);
    return false;
  }
  return true;
}

// A 16-bit mono WAV file into a new `path`, whole or not at all.
bool writeWav(const std::string& path, const std::vector<int16_t>& pcm, int rate,
              std::string& error) {
  return malvix::voi::replace_file(
      path,
      [&pcm, rate](int fd, std::string& err) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
        if (file == nullptr) {
          err = sf_strerror(nullptr);
          return false;
        }
        const auto frames = static_cast<sf_count_t>(pcm.size());
        bool ok = sf_writef_short(file, pcm.data(), frames) == frames;
        if (!ok) err = sf_strerror(file);
        if (sf_close(file) != 0 && ok) {
          err = "write failed";
          ok = false;
        }
        return ok;
      },
      error);
}

}  // namespace

int main(int argc, char** argv) {
  host::openMissingStandardDescriptors();
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs(
        "Renders bytes [BYTE, BYTE) of IN.VOI (default: all of it) as the PC speaker\n"
        "plays them: band-limited, through a 30 Hz DC blocker and a 7 kHz speaker\n"
        "low-pass, into a 16-bit mono WAV file at HZ samples per second (default\n"
        "44100, from 8000 to 384000). Sample n of OUT.wav is time n / HZ after the\n"
        "first bit. The forms --from=BYTE, --to=BYTE and --rate=HZ work too.\n"
        "Exit status: 0 done, 1 input unreadable, range outside the file or output\n"
        "unwritable, 2 usage.\n",
        stdout);
    return 0;
  }
  const std::optional<Options> options = parseArgs(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::vector<uint8_t> bytes;
  std::string error;
  if (!readFile(options->in, bytes, error)) {
    std::fprintf(stderr, "voi2wav: cannot read %s: %s\n", options->in.c_str(), error.c_str());
    return 1;
  }
  const uint64_t size = bytes.size();
  const uint64_t from = options->from.value_or(0), to = options->to.value_or(size);
  if (from >= to || to > size) {
    std::fprintf(stderr, "voi2wav: bad range: bytes %llu to %llu of %s, which has %llu bytes\n",
                 static_cast<unsigned long long>(from), static_cast<unsigned long long>(to),
                 options->in.c_str(), static_cast<unsigned long long>(size));
    return 1;
  }

  const std::vector<int16_t> pcm = host::renderVoice(
      bytes.data() + from, static_cast<std::size_t>(to - from), options->rate, kGain);
  if (!writeWav(options->out, pcm, options->rate, error)) {
    std::fprintf(stderr, "voi2wav: cannot write %s: %s\n", options->out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
