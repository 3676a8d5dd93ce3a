// voirec: records from a capture device into a voice file, as SoX's rec
// records: a level meter on a terminal, Ctrl-C or SIGTERM to stop, a length
// or a pause to stop at. The file is a playable voice file at every moment:
// the sound is encoded as it comes (LiveEncoder) and written at least every
// second; at the end a regular file is replaced, whole and at once, by the
// whole recording encoded as wav2voi encodes it (StreamEncoder).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "host/edit/save_copy.hpp"
#include "host/process/termination_signals.hpp"
#include "host/voirec/capture.hpp"
#include "host/voirec/capture_cut.hpp"
#include "host/voirec/meter_line.hpp"
#include "lib/cli/command_line.hpp"
#include "lib/cli/help_text.hpp"
#include "lib/cli/hertz.hpp"
#include "lib/cli/standard_output.hpp"
#include "lib/cli/status_line.hpp"
#include "lib/encode/encode_stream.hpp"
#include "lib/encode/live_encode.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/replace_file.hpp"
#include "lib/files/write_all.hpp"
#include "lib/process/standard_descriptors.hpp"
#include "lib/voice/voice_time.hpp"

namespace {

namespace cli = malvix::cli;
namespace encode = malvix::encode;
namespace voice = malvix::voice;

constexpr int kDefaultRate = 48000;
constexpr int kMinRate = 8000, kMaxRate = 192000;
// How often the loop looks: at most this long between a sample's arrival
// and its bits' write, and between a signal and the end.
constexpr std::chrono::milliseconds kLook{50};
constexpr std::chrono::milliseconds kMeterEvery{100};

struct Options {
  std::string out, device;
  std::optional<uint64_t> length, pause;  // at the player's rate
  int rate = kDefaultRate;
  encode::Method method = encode::Method::kSpeech;
  bool quiet = false, listDevices = false;
  host::SaveFormat format = host::SaveFormat::kVoice;
  // Where the bits go as they come: OUT itself, or for the sound (.wav,
  // .flac, ...) a voice file beside it, removed once OUT is written.
  std::string live;
};

const cli::Program& program() {
  static const cli::Program p{
      "voirec", "voirec [OPTIONS] OUT.voi",
      cli::helpText(
          {.about =
               "Records from the default capture device (or --device) into the voice file\n"
               "OUT.voi, as SoX's rec records: on a terminal a line of the time recorded, the\n"
               "input's level and the bytes written; Ctrl-C or SIGTERM stops it, leaving a\n"
               "complete file. OUT.voi is a playable voice file at every moment: the sound is\n"
               "encoded as it comes and written at least every second; at the end a regular\n"
               "file is replaced, whole and at once, by the recording encoded as wav2voi\n"
               "encodes it. - writes to standard output (voirec - | malvix -): there the\n"
               "bits encoded as they came are the recording. OUT.wav, .flac, .ogg or .aiff\n"
               "is the sound, written at the end as malvix saves it (WAV and FLAC carry\n"
               "the voice bits), the bits going meanwhile to the voice file OUT.wav.voi.\n",
           .options =
               "  -d, --duration POS    stop after POS, written as the tools' positions:\n"
               "                        1:30, 2.5, =1000s\n"
               "  -E, --to POS          the same, as voiplay and voi2wav name it\n"
               "      --silence PAUSE   start at the first sound and stop at the first pause\n"
               "                        of PAUSE after it (the pause left out); sound is\n"
               "                        above 1 % of full scale, as SoX's silence 1%\n"
               "  -r, --rate HZ         the rate asked of the device, 8000 to 192000, in Hz\n"
               "                        or kHz (default 48k)\n"
               "  -m, --method NAME     the final encoding's method, as wav2voi's (default\n"
               "                        speech)\n"
               "      --device NAME     the capture device, as --list-devices names it\n"
               "      --list-devices    the capture devices, one a line, and exit\n"
               "  -q, --quiet           no level meter\n",
           .exitStatus =
               "0 recorded (also when stopped by a signal); 1 no capture\n"
               "device, it did not open or went away, or OUT unwritable (what was recorded\n"
               "before is kept); 2 usage error.\n"})};
  return p;
}

std::string takePosition(std::string_view value, std::optional<uint64_t>& into) {
  uint64_t sample = 0;
  if (std::string why = voice::parsePosition(value, sample); !why.empty()) return why;
  if (sample == 0) return "not after the start";
  into = sample;
  return {};
}

std::variant<Options, int> parseArgs(int argc, char** argv) {
  Options o;
  const auto length = [&o](std::string_view v) { return takePosition(v, o.length); };
  const std::vector<cli::Option> list = {
      {"duration", 'd', true, length},
      {"to", 'E', true, length},
      {"silence", '\0', true, [&o](std::string_view v) { return takePosition(v, o.pause); }},
      {"rate", 'r', true,
       [&o](std::string_view v) -> std::string {
         const auto rate = cli::parseHertz(v);
         if (!rate) return "not a whole number of Hz (like 48000 or 48k)";
         if (*rate < kMinRate || *rate > kMaxRate) return "not from 8000 to 192000";
         o.rate = static_cast<int>(*rate);
         return {};
       }},
      {"method", 'm', true,
       [&o](std::string_view v) -> std::string {
         const auto method = encode::parseMethod(v);
         if (!method) return "not a method (speech, ds1, ds2, sign, lookahead)";
         o.method = *method;
         return {};
       }},
      {"device", '\0', true,
       [&o](std::string_view v) -> std::string {
         o.device = v;
         return {};
       }},
      {"list-devices", '\0', false,
       [&o](std::string_view) -> std::string {
         o.listDevices = true;
         return {};
       }},
      {"quiet", 'q', false,
       [&o](std::string_view) -> std::string {
         o.quiet = true;
         return {};
       }},
  };
  const cli::Parsed parsed = cli::parse(program(), list, argc, argv);
  if (parsed.exitStatus) return *parsed.exitStatus;
  if (o.listDevices) {
    if (!parsed.operands.empty()) return cli::usageError(program(), "--list-devices takes no OUT");
    return o;
  }
  if (const std::string why = cli::checkOperands(parsed.operands, {"OUT.voi"}); !why.empty()) {
    return cli::usageError(program(), why);
  }
  o.out = parsed.operands[0];
  o.format = o.out == "-" ? host::SaveFormat::kVoice : host::saveFormatOf(o.out);
  if (o.format == host::SaveFormat::kRefused) {
    return cli::usageError(program(), host::refusedSaveName(o.out));
  }
  o.live = o.format == host::SaveFormat::kVoice ? o.out : o.out + ".voi";
  return o;
}

// Player samples to samples at the capture rate, to the nearest.
uint64_t atRate(uint64_t playerSamples, int rate) {
  return static_cast<uint64_t>(
      std::llround(static_cast<double>(playerSamples) / encode::kSampleRate * rate));
}

// Where the recording goes: standard output, a stream (FIFO, device) or a
// regular file, which the final encoding replaces at the end.
struct Output {
  int fd = -1;
  bool regular = false;
};

std::optional<Output> openOutput(const std::string& name) {
  if (name == "-") {
    if (const std::string why = malvix::process::whyStandardOutputTakesNoWrites(); !why.empty()) {
      std::fprintf(stderr, "voirec: cannot write -: %s\n", why.c_str());
      return std::nullopt;
    }
    return Output{STDOUT_FILENO, false};
  }
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::fprintf(stderr, "voirec: cannot write %s: %s\n", name.c_str(),
                 malvix::files::errorText(errno).c_str());
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  return Output{fd, S_ISREG(st.st_mode)};
}

// Why the recording ended, beyond a signal or its rule.
enum class Ended { kDone, kSignal, kLost, kWrite };

struct Recording {
  Recording(const Options& options, int rate)
      : live(rate),
        cut(voirec::CutRule{
            options.length ? std::optional(atRate(*options.length, rate)) : std::nullopt,
            options.pause ? std::optional(atRate(*options.pause, rate)) : std::nullopt}),
        meter(STDERR_FILENO) {}
  encode::LiveEncoder live;
  std::unique_ptr<encode::StreamEncoder> whole;  // for a regular file only
  voirec::CaptureCut cut;
  cli::StatusLine meter;
  uint64_t written = 0;
  float lastPeak = 0.0f;  // the level the meter showed last
  std::string error;
};

void showMeter(Recording& r, int rate, float peak, bool last) {
  if (!r.meter.shown()) return;
  const voirec::MeterReading reading{r.cut.kept(), rate, r.written, peak, !r.cut.started()};
  r.meter.write("\r" + voirec::meterLine(reading) + "\x1B[K" + (last ? "\n" : ""));
}

// Captures, cuts, encodes and writes until the rule, a signal, the device
// or the output ends it.
Ended record(voirec::Capture& capture, const Output& out, Recording& r, bool quiet) {
  using Clock = std::chrono::steady_clock;
  std::vector<float> block, kept;
  std::vector<uint8_t> bytes;
  float peak = 0.0f;
  Clock::time_point shown{};
  for (;;) {
    capture.take(block, kLook);
    kept.clear();
    r.cut.take(block, kept);
    for (const float s : block) peak = std::max(peak, std::abs(s));
    bytes.clear();
    r.live.add(kept, bytes);
    if (r.whole) r.whole->add(kept);
    if (!malvix::files::writeAll(out.fd, bytes, r.error)) return Ended::kWrite;
    r.written += bytes.size();
    if (!quiet && Clock::now() - shown >= kMeterEvery) {
      showMeter(r, capture.rate(), peak, false);
      r.lastPeak = peak;
      peak = 0.0f;
      shown = Clock::now();
    }
    if (r.cut.done()) return Ended::kDone;
    if (host::signalPending()) return Ended::kSignal;
    if (capture.lost()) return Ended::kLost;
  }
}

// The sound (WAV, FLAC, ...) written as the editor saves it, carrying the
// voice bits where the format does; then the live voice file goes.
bool saveSound(const Options& options, Recording& r) {
  std::vector<uint8_t> bits;
  r.whole->encode([&bits](std::span<const uint8_t> b) {
    bits.insert(bits.end(), b.begin(), b.end());
    return true;
  });
  uint64_t size = 0;
  if (!host::saveRecording(options.out, bits, r.error, {}, &size)) return false;
  r.written = size;
  ::unlink(options.live.c_str());
  return true;
}

// The live encoding's last byte, then for a regular file the whole
// recording encoded as wav2voi encodes it, in its place at once.
bool finish(const Options& options, const Output& out, Recording& r) {
  std::vector<uint8_t> bytes;
  r.live.finish(bytes);
  if (!malvix::files::writeAll(out.fd, bytes, r.error)) return false;
  r.written += bytes.size();
  if (!r.whole || r.cut.kept() == 0) return true;
  r.whole->finishInput();
  if (options.format != host::SaveFormat::kVoice) return saveSound(options, r);
  uint64_t written = 0;
  const bool replaced = malvix::files::replaceFile(
      options.out,
      [&](int fd, std::string& err) {
        return r.whole->encode([&](std::span<const uint8_t> b) {
          written += b.size();
          return malvix::files::writeAll(fd, b, err);
        });
      },
      r.error);
  if (replaced) r.written = written;
  return replaced;
}

int listDevices() {
  for (const std::string& name : voirec::Capture::deviceNames()) std::printf("%s\n", name.c_str());
  return 0;
}

int run(const Options& options) {
  host::catchTerminationSignals();
  host::ignoreWriteSignals();
  std::string error;
  if (!voirec::Capture::startAudio(error)) {
    std::fprintf(stderr, "voirec: no sound: %s\n", error.c_str());
    return 1;
  }
  if (options.listDevices) return listDevices();
  voirec::Capture capture;
  if (!capture.open(options.device, options.rate, error)) {
    std::fprintf(stderr, "voirec: cannot open %s: %s\n",
                 options.device.empty() ? "the capture device" : options.device.c_str(),
                 error.c_str());
    return 1;
  }
  const std::optional<Output> out = openOutput(options.live);
  if (!out) return 1;
  Recording r(options, capture.rate());
  if (out->regular) {
    encode::EncodeOptions encoding;
    encoding.method = options.method;
    r.whole = std::make_unique<encode::StreamEncoder>(capture.rate(), 1, encoding);
  }
  const Ended ended = record(capture, *out, r, options.quiet);
  const bool finished = ended != Ended::kWrite && finish(options, *out, r);
  if (!options.quiet) showMeter(r, capture.rate(), r.lastPeak, true);
  if (out->fd != STDOUT_FILENO) ::close(out->fd);
  if (!finished) {
    const std::string kept = options.live == options.out ? "" : " in " + options.live;
    std::fprintf(stderr, "voirec: cannot write %s: %s; what was recorded before is kept%s\n",
                 options.out.c_str(), r.error.c_str(), kept.c_str());
    return 1;
  }
  if (ended == Ended::kLost) {
    std::fprintf(stderr, "voirec: the capture device went away; what was recorded is kept\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  malvix::process::openMissingStandardDescriptors();
  cli::checkStandardOutputAtExit("voirec");
  malvix::files::endWhenOutOfMemory("voirec");
  try {
    const std::variant<Options, int> parsed = parseArgs(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    return run(std::get<Options>(parsed));
  } catch (const std::bad_alloc&) {
    std::fputs("voirec: out of memory\n", stderr);
    return 1;
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "voirec: %s\n", e.what());
    return 1;
  }
}
