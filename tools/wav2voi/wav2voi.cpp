// wav2voi: converts an audio file into a Malvix voice file.
//
// The input may be anything libsndfile reads (WAV, AIFF, FLAC, Ogg...), any
// rate and any number of channels. It is mixed to mono, resampled to the
// player's rate, conditioned and encoded one bit per sample.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "lib/audio/audio_reader.hpp"
#include "lib/audio/wav_header.hpp"
#include "lib/cli/command_line.hpp"
#include "lib/cli/help_text.hpp"
#include "lib/cli/plural.hpp"
#include "lib/cli/progress.hpp"
#include "lib/cli/standard_output.hpp"
#include "lib/convert/audio_to_voice.hpp"
#include "lib/encode/encode.hpp"
#include "lib/encode/measure.hpp"
#include "lib/encode/option_sets.hpp"
#include "lib/encode/picture.hpp"
#include "lib/encode/played_intelligibility.hpp"
#include "lib/files/replace_file.hpp"
#include "lib/files/same_file.hpp"
#include "lib/files/write_all.hpp"
#include "lib/process/standard_descriptors.hpp"
#include "platform/api/voice_format.hpp"

namespace {

namespace audio = malvix::audio;
namespace convert = malvix::convert;
namespace encode = malvix::encode;
namespace files = malvix::files;
namespace cli = malvix::cli;

// The options' lines of the help.
constexpr const char* kOptionsHelp =
    "  -m, --method NAME     how samples become bits (STOI/ESTOI on speech, 1 =\n"
    "                        the input itself, plain clipping 0.52/0.49; picture\n"
    "                        at the editor's widest view, clipping 0.77):\n"
    "                          speech     first-order delta-sigma driven at three\n"
    "                                     times full swing after pre-emphasis, no\n"
    "                                     band-pass, the line resting where the\n"
    "                                     sound is 30 dB down and leaning while it\n"
    "                                     sounds: the most intelligible, 0.85/0.66,\n"
    "                                     and the words plain in the editor's\n"
    "                                     picture, 0.85 (the default; use it for\n"
    "                                     speech, to hear it and to edit it)\n"
    "                          sign       the sign of the signal, i.e. its zero\n"
    "                                     crossings: the old default, 0.43/0.46\n"
    "                          lookahead  search for the bits whose sound through\n"
    "                                     the speaker is closest to the input's in\n"
    "                                     the speech band: 0.73/0.29, slow\n"
    "                          ds1        first-order delta-sigma modulation,\n"
    "                                     0.76/0.41 (0.80/0.47 with --no-filter)\n"
    "                          ds2        second-order delta-sigma modulation,\n"
    "                                     0.73/0.40 (0.78/0.49 at level 1, no filter)\n"
    "  -l, --level X         drive level, 0 < X <= 1 (default: 1, or 0.5 for ds2;\n"
    "                        for speech, a share of its drive of three times full\n"
    "                        swing; the sign method ignores it)\n"
    "      --no-compress     keep the input's dynamics (quiet passages are\n"
    "                        otherwise lifted by up to 18 dB; the sign method\n"
    "                        ignores it)\n"
    "      --no-gate         keep modulating in pauses (otherwise the line rests\n"
    "                        low, silent, between words, and the editor shows\n"
    "                        the pauses at the top of its picture)\n"
    "      --no-filter       skip the 300-4000 Hz speech band-pass (the speech\n"
    "                        method never applies it)\n"
    "      --re-encode       encode the sound even of a WAV or FLAC file that\n"
    "                        carries the voice bits it was rendered from (one\n"
    "                        Malvix or voi2wav wrote), which are otherwise\n"
    "                        taken as they are, losing nothing\n"
    "      --compare         instead of converting, print how intelligible each\n"
    "                        encoding of IN is as voi2wav plays it (STOI and ESTOI,\n"
    "                        1 = the input itself) and how plainly the editor's\n"
    "                        widest view shows its words apart from its pauses\n"
    "                        (picture: 0.5 = not at all, 1 = plainly), plain\n"
    "                        clipping and the default among them, beside older\n"
    "                        figures through a model of the speaker (the given\n"
    "                        options only, if --method is given)\n"
    "  -q, --quiet           no progress (shown otherwise on standard error when\n"
    "                        it is a terminal and reading takes over a second)\n";

// The help's rate line takes the PIT's input rate, the clocks a sample and
// the sample rate.
std::string help() {
  char rate[160];
  std::snprintf(rate, sizeof rate, "file OUT: mono, %u/%u = %.2f samples per second, one bit per\n",
                pc::kPitInputHz, pc::kVoiceClocksPerSample, encode::kSampleRate);
  return cli::helpText(
      {.about = std::string(
                    "Converts the audio file IN (WAV, AIFF, FLAC, Ogg and the other formats\n"
                    "libsndfile reads; any rate, any number of channels) into the Malvix voice\n") +
                rate +
                "sample, most significant bit first. OUT is replaced only once it has been\n"
                "written in full. Samples that are not finite numbers (NaN, infinity) are\n"
                "taken as silence, with a warning. IN may be - for standard input\n"
                "(sox in.mp3 -t wav - | wav2voi - out.voi), OUT - for standard output.\n"
                "\n"
                "The conversion takes the same memory for input of any length: the signal\n"
                "is kept at the player's rate in temporary files in $TMPDIR (/tmp when it\n"
                "is not set), some 480 MB for an hour of input (240 MB with --no-compress),\n"
                "gone when wav2voi ends.\n",
       .options = kOptionsHelp,
       .exitStatus = "0 done; 1 IN cannot be read or holds no audio, the temporary\n"
                     "files or OUT cannot be written, or IN does not fit in memory for --compare;\n"
                     "2 usage error.\n"});
}

const cli::Program& program() {
  static const cli::Program p{
      "wav2voi", "wav2voi [OPTIONS] IN OUT\n       wav2voi --compare [OPTIONS] IN", help()};
  return p;
}

// The input as read: one channel at its own rate.
struct Input {
  std::vector<float> mono;
  double rate = 0.0;
  std::size_t nonFinite = 0;  // samples that were not finite numbers, taken as silence
};

// Shows how far reading `path` has come, a block at a time.
audio::BlockRead reading(const std::string& path, cli::Progress& progress) {
  return [label = "wav2voi: reading " + path, &progress](std::size_t read, const SF_INFO& info) {
    if (progress.due()) progress.show(convert::readingText(label, read, info));
  };
}

// Reads `path` whole, mixing each block of frames to mono as it comes, so
// the interleaved channels are never held at once.
std::optional<Input> readWholeAudio(const std::string& path, std::size_t& frames,
                                    std::string& error, cli::Progress& progress) {
  Input input;
  int channels = 1;
  const auto opened = [&](const SF_INFO& info) {
    input.rate = static_cast<double>(info.samplerate);
    channels = info.channels;
    // Room for the whole signal at once, so it is never copied while it
    // grows.
    if (frames > input.mono.max_size()) throw std::length_error("too many frames");
    input.mono.reserve(frames);
  };
  const auto take = [&](std::span<const float> interleaved) {
    input.nonFinite += encode::appendMono(interleaved, channels, input.mono);
  };
  if (!audio::readBlocks(path, frames, error, reading(path, progress), opened, take)) {
    return std::nullopt;
  }
  return input;
}

// What the input was found to hold, said on standard error: samples taken
// as silence, or no audio at all (false).
bool reportInput(const std::string& path, std::size_t nonFinite, std::size_t samples) {
  if (nonFinite > 0) {
    std::fprintf(stderr, "wav2voi: %s: %zu %s taken as silence\n", path.c_str(), nonFinite,
                 nonFinite == 1 ? "sample that is not a finite number was"
                                : "samples that are not finite numbers were");
  }
  // No frames at all, or too few to last half a sample at the player's
  // rate: there is nothing to write.
  if (samples == 0) {
    std::fprintf(stderr, "wav2voi: no audio in %s\n", path.c_str());
    return false;
  }
  return true;
}

// Writes to `out` the voice bits the regular file `in` carries (a WAV or
// FLAC file Malvix or voi2wav wrote), saying so; nullopt when it carries
// none, else the exit status.
std::optional<int> takeKeptBits(const std::string& in, const std::string& out) {
  if (in == "-") return std::nullopt;
  const int fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> bits = convert::carriedVoiceBits(fd);
  ::close(fd);
  if (!bits) return std::nullopt;
  std::fprintf(stderr,
               "wav2voi: %s holds the voice bits it was rendered from: taken as they are "
               "(--re-encode encodes its sound instead)\n",
               in.c_str());
  std::string error;
  if (!files::replaceFile(
          out, [&](int to, std::string& err) { return files::writeAll(to, *bits, err); }, error)) {
    std::fprintf(stderr, "wav2voi: cannot write %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

// Converts `in` into the voice file `out`: the input is mixed, resampled
// and spooled to a temporary file as it is read, and encoded in passes over
// that file (encode::StreamEncoder), the bytes written as the last pass makes
// them, so the memory it takes is the same for any length. Returns the exit
// status.
int convertFile(const std::string& in, const std::string& out, const encode::EncodeOptions& options,
                std::size_t& frames, cli::Progress& progress) {
  std::string error;
  const std::optional<convert::AudioRead> input =
      convert::readAudio(in, options, "wav2voi: reading " + in, &progress, frames, error);
  if (!input) {
    std::fprintf(stderr, "wav2voi: cannot read %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  if (!reportInput(in, input->nonFinite, input->encoder->length())) return 1;
  const std::string label = "wav2voi: encoding " + in;
  convert::Encoded encoded;
  const bool written = files::replaceFile(
      out,
      [&](int fd, std::string& err) {
        encoded =
            convert::encodeInto(*input->encoder, fd, convert::kAllBytes, label, &progress, err);
        return encoded.written;
      },
      error);
  convert::endProgress(&progress, label, encoded, written);
  if (!written) {
    std::fprintf(stderr, "wav2voi: cannot write %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

// The input at the player's rate. Takes the input whole, so that its
// samples are let go as soon as the resampled signal exists.
std::vector<float> toPlayerRate(Input input) {
  if (input.rate == encode::kSampleRate) return std::move(input.mono);
  return encode::resample(input.mono, input.rate, encode::kSampleRate);
}

std::vector<encode::NamedOptions> candidates(const encode::EncodeOptions& base, bool methodGiven) {
  if (methodGiven) return {{"as given", base}};
  return encode::comparedOptionSets();
}

// Each encoding's intelligibility as voi2wav plays it (STOI, ESTOI), how
// plainly the editor's widest view shows the words, then the older figures
// through a model of the speaker.
int compare(std::span<const float> x, const encode::EncodeOptions& base, bool methodGiven) {
  const double rate = encode::kSampleRate * 4;
  const std::vector<float> reference =
      encode::speaker(encode::resample(x, encode::kSampleRate, rate), rate);
  std::printf("%-30s %6s %6s %7s %8s %8s %8s %8s %8s\n", "encoding", "STOI", "ESTOI", "picture",
              "SNR", "segSNR", "LSD", "wideSeg", "idle");
  for (const encode::NamedOptions& c : candidates(base, methodGiven)) {
    const std::vector<std::uint8_t> bytes = encode::encode(x, c.options);
    const std::optional<encode::Intelligibility> heard =
        encode::playedIntelligibility(x, encode::kSampleRate, bytes);
    const std::vector<float> decoded = encode::decode(bytes, rate, x.size());
    const encode::Figures f = encode::compare(reference, decoded, rate);
    const std::optional<double> seen = encode::pictureScore(bytes, x, encode::kWidestView);
    char score[3][16] = {"-", "-", "-"};
    if (heard) {
      std::snprintf(score[0], sizeof score[0], "%.3f", heard->stoi);
      std::snprintf(score[1], sizeof score[1], "%.3f", heard->estoi);
    }
    if (seen) std::snprintf(score[2], sizeof score[2], "%.3f", *seen);
    std::printf("%-30s %6s %6s %7s %8.2f %8.2f %8.2f %8.2f %8.1f\n", c.name.c_str(), score[0],
                score[1], score[2], f.snrDb, f.segSnrDb, f.lsdDb, f.wideSegSnrDb,
                std::max(f.idleDb, -99.9));
  }
  std::printf(
      "(STOI, ESTOI: intelligibility as voi2wav plays the bits, 1 = the input itself, - = under\n"
      " 0.4 s of sound; picture: how plainly the editor's widest view shows the words apart\n"
      " from the pauses, 0.5 = not at all, 1 = every column, - = no pause or no speech;\n"
      " dB: SNR, segSNR, LSD 300-3400 Hz, wideSeg, idle 60 Hz-12 kHz)\n");
  return 0;
}

// Why `text` is not a method, or an empty string with `options` set.
std::string takeMethod(std::string_view text, encode::EncodeOptions& options) {
  const auto method = encode::parseMethod(text);
  if (!method) return "unknown method (speech, sign, lookahead, ds1, ds2)";
  options.method = *method;
  return {};
}

// Why `text` is not a level, or an empty string with `options` set.
std::string takeLevel(std::string_view text, encode::EncodeOptions& options) {
  double level = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
  if (ec == std::errc::invalid_argument || end != text.data() + text.size()) {
    return "not a number";
  }
  if (ec != std::errc() || !(level > 0.0 && level <= 1.0)) return "not in (0, 1]";
  options.level = level;
  return {};
}

int outOfMemory(const std::string& path, std::size_t frames) {
  if (frames > 0) {
    std::fprintf(stderr, "wav2voi: not enough memory for %s (%zu frames)\n", path.c_str(), frames);
  } else {
    std::fprintf(stderr, "wav2voi: not enough memory for %s\n", path.c_str());
  }
  return 1;
}

// Says that the regular file `path`, whose first bytes are `head`, ends
// before the sound its WAV header promises: what is there is converted.
// When none of it is there, "no audio" says so alone.
void warnIfEndsEarly(const std::string& path, std::span<const std::uint8_t> head) {
  struct stat st {};
  const bool regular = path == "-" ? ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)
                                   : ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const std::optional<audio::WavHeader> wav = audio::readWavHeader(head);
  if (!regular || !wav) return;
  const off_t start = path == "-" ? ::lseek(STDIN_FILENO, 0, SEEK_CUR) : 0;
  const uint64_t size = static_cast<uint64_t>(st.st_size - std::max<off_t>(start, 0));
  const uint64_t missing = audio::wavBytesMissing(*wav, size);
  if (missing > 0 && missing < *wav->dataBytes) {
    std::fprintf(stderr,
                 "wav2voi: warning: %s ends early: its header promises %s of sound, the "
                 "file holds %llu; converting those\n",
                 path.c_str(), malvix::cli::counted(*wav->dataBytes, "byte", "bytes").c_str(),
                 static_cast<unsigned long long>(*wav->dataBytes - missing));
  }
}

// What is wrong before the input `in` is read for the output `out` (empty
// with --compare): an output that takes no writes, an empty input (status
// 1); a WAV file that ends early is only warned of. Nullopt: go on.
std::optional<int> checkInput(const std::string& in, const std::string& out) {
  if (out == "-") {
    if (const std::string why = malvix::process::whyStandardOutputTakesNoWrites(); !why.empty()) {
      std::fprintf(stderr, "wav2voi: cannot write -: %s\n", why.c_str());
      return 1;
    }
  }
  const std::optional<std::vector<std::uint8_t>> head =
      audio::firstBytesOf(in, audio::kWavHeadBytes);
  if (head && head->empty()) {
    std::fprintf(stderr, "wav2voi: %s is empty\n", in.c_str());
    return 1;
  }
  if (head) warnIfEndsEarly(in, *head);
  return std::nullopt;
}

// What the command line asks for.
struct Request {
  encode::EncodeOptions options;
  bool methodGiven = false;
  bool compareMode = false;
  bool quiet = false;
  bool reEncode = false;
  std::vector<std::string> paths;  // IN, and OUT unless comparing
};

// The options into `r`.
std::vector<cli::Option> optionsOf(Request& r) {
  const auto flag = [](auto set) {
    return [set](std::string_view) -> std::string {
      set();
      return {};
    };
  };
  return {
      {"method", 'm', true,
       [&r](std::string_view v) {
         r.methodGiven = true;
         return takeMethod(v, r.options);
       }},
      {"level", 'l', true, [&r](std::string_view v) { return takeLevel(v, r.options); }},
      {"no-compress", '\0', false, flag([&r] { r.options.compress = false; })},
      {"no-gate", '\0', false, flag([&r] { r.options.gate = false; })},
      {"no-filter", '\0', false, flag([&r] {
         r.options.bandLowHz = 0.0;
         r.options.bandHighHz = 0.0;
       })},
      {"compare", '\0', false, flag([&r] { r.compareMode = true; })},
      {"quiet", 'q', false, flag([&r] { r.quiet = true; })},
      {"re-encode", '\0', false, flag([&r] { r.reEncode = true; })},
  };
}

// The request, or the exit status when the program ends at once.
std::variant<Request, int> parseArgs(int argc, char** argv) {
  Request r;
  const cli::Parsed parsed = cli::parse(program(), optionsOf(r), argc, argv);
  if (parsed.exitStatus) return *parsed.exitStatus;
  r.paths = parsed.operands;
  if (const std::string why =
          cli::checkOperands(r.paths, r.compareMode ? std::vector<std::string>{"IN"}
                                                    : std::vector<std::string>{"IN", "OUT"});
      !why.empty()) {
    return cli::usageError(program(), why);
  }
  // The output is never written over the input it is made from.
  if (!r.compareMode && files::sameFile(r.paths[1], r.paths[0])) {
    return cli::refuseValue(program(),
                            r.paths[1] + ": the input itself; give the output another name");
  }
  return r;
}

// --compare: the whole input read, at the player's rate, and each
// encoding's figures. Returns the exit status.
int compareFile(const Request& r, std::size_t& frames, cli::Progress& progress) {
  std::string error;
  std::optional<Input> input = readWholeAudio(r.paths[0], frames, error, progress);
  if (!input) {
    progress.clear();
    std::fprintf(stderr, "wav2voi: cannot read %s: %s\n", r.paths[0].c_str(), error.c_str());
    return 1;
  }
  progress.clear();  // what follows is the comparison's table
  const std::size_t nonFinite = input->nonFinite;
  const std::vector<float> x =
      input->mono.empty() ? std::vector<float>() : toPlayerRate(std::move(*input));
  if (!reportInput(r.paths[0], nonFinite, x.size())) return 1;
  return compare(x, r.options, r.methodGiven);
}

// Conversion streams; --compare holds the whole signal, and running out of
// memory anywhere on its way is one line and status 1. Returns the exit
// status.
int run(const Request& r) {
  std::size_t frames = 0;
  cli::Progress progress(STDERR_FILENO, !r.quiet);
  try {
    if (r.compareMode) return compareFile(r, frames, progress);
    if (!r.reEncode) {
      if (const std::optional<int> status = takeKeptBits(r.paths[0], r.paths[1])) {
        return *status;
      }
    }
    return convertFile(r.paths[0], r.paths[1], r.options, frames, progress);
  } catch (const std::bad_alloc&) {
    progress.clear();
    return outOfMemory(r.paths[0], frames);
  } catch (const std::length_error&) {
    progress.clear();
    return outOfMemory(r.paths[0], frames);
  } catch (const std::exception& e) {
    progress.clear();
    std::fprintf(stderr, "wav2voi: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  malvix::process::openMissingStandardDescriptors();
  cli::checkStandardOutputAtExit("wav2voi");
  const std::variant<Request, int> parsed = parseArgs(argc, argv);
  const Request* r = std::get_if<Request>(&parsed);
  if (r == nullptr) return *std::get_if<int>(&parsed);
  if (const std::optional<int> status =
          checkInput(r->paths[0], r->compareMode ? "" : r->paths[1])) {
    return *status;
  }
  return run(*r);
}
