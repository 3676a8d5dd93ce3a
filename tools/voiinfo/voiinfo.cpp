// voiinfo FILE...: for each voice file its length in bytes and samples, how
// long it plays at the player's rate and the share of its samples at 1; a
// file that begins with an audio format's header is named for what it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "lib/audio/sample_rate.hpp"
#include "lib/cli/command_line.hpp"
#include "lib/cli/help_text.hpp"
#include "lib/cli/plural.hpp"
#include "lib/cli/standard_output.hpp"
#include "lib/files/error_text.hpp"
#include "lib/process/standard_descriptors.hpp"
#include "lib/voice/file_kind.hpp"
#include "lib/voice/voice_contents.hpp"
#include "lib/voice/voice_time.hpp"
#include "platform/api/voice_format.hpp"

namespace {

namespace cli = malvix::cli;
namespace voice = malvix::voice;

// Built once, on the first call, as a function-local static; cli::parse and cli::usageError both
// take it for the name, usage line and help text.
const cli::Program& program() {
  static const cli::Program p{
      "voiinfo", "voiinfo [OPTIONS] FILE...",
      cli::helpText(
          {.about =
               "Says for each FILE (- for standard input) whether it is a voice file and,\n"
               "for a voice file, one line of what it holds:\n"
               "  NAME: voice file, BYTES bytes, SAMPLES samples, TIME at 16571.97 samples/s,\n"
               "  SHARE% of samples at 1\n"
               "TIME is m:ss.sss (h:mm:ss.sss from an hour) at the speaker player's rate\n"
               "(1,193,182 / 72 samples a second, eight a byte). A voice file has no\n"
               "header: any bytes play. A file that begins with the header of an audio\n"
               "format (WAV, RF64, AIFF, FLAC, Ogg, MP3, ...) is named for what it is,\n"
               "with the command that converts it:\n"
               "  speech.wav: not a voice file: WAV audio, 176480 bytes (convert it:\n"
               "  wav2voi speech.wav speech.voi)\n"
               "or, when its header's sample rate is infinite, not a number or more than\n"
               "1000000 Hz, says so in place of the command. A device is not read (a\n"
               "terminal on standard input is).\n",
           .optionsHeading = "Options (as soxi's; one value a line for each FILE, for scripts):\n",
           .options = "  -D, --duration        the duration in seconds, with six decimals\n"
                      "  -s, --samples         the number of samples (eight a byte)\n"
                      "  -r, --rate            the sample rate, with six decimals\n"
                      "  -b, --bytes           the length in bytes\n"
                      "  -t, --type            the type: voi, or the audio format's name\n"
                      "                        (WAV audio); the last of these given is written.\n"
                      "                        A value a FILE does not have (the duration of an\n"
                      "                        audio file) is a line on standard error instead.\n",
           .exitStatus = "0 every FILE is a voice file; 1 a FILE cannot be read, is\n"
                         "empty or is not a voice file; 2 usage error.\n"})};
  return p;
}

// The one value -D, -s, -r, -b or -t asks for; kLine for the whole line.
enum class Field { kLine, kDuration, kSamples, kRate, kBytes, kType };

using Contents = voice::VoiceContents;

// Writes `field` of the voice file `c` as one line.
void writeVoiceField(const Contents& c, Field field) {
  // Each byte holds pc::kVoiceSamplesPerByte samples, eight by the help text, so a 1000-byte file
  // has 8000 samples. At 16571.97 samples a second, -D then prints 0.482743, since %f gives six
  // decimals.
  const uint64_t samples = c.bytes * pc::kVoiceSamplesPerByte;
  switch (field) {
    case Field::kDuration:
      std::printf("%f\n", static_cast<double>(samples) / pc::kVoiceSampleRate);
      break;
    case Field::kSamples:
      std::printf("%llu\n", static_cast<unsigned long long>(samples));
      break;
    case Field::kRate:
      std::printf("%f\n", pc::kVoiceSampleRate);
      break;
    case Field::kBytes:
      std::printf("%llu\n", static_cast<unsigned long long>(c.bytes));
      break;
    case Field::kType:
      std::puts("voi");
      break;
    // Nothing is written for kLine: report writes the whole line itself and calls this only for
    // one field.
    case Field::kLine:
      break;
  }
}

// Writes `field` of a file that is not a voice file (`format`, or empty):
// its length and its format's name are known, the rest on standard error.
void writeOtherField(const std::string& name, const Contents& c,
                     const std::optional<std::string>& format, Field field) {
  // The length in bytes is known for any readable file, so -b prints it even for an audio file or
  // an empty one. report still returns false for these, so the exit status is 1.
  if (field == Field::kBytes) {
    std::printf("%llu\n", static_cast<unsigned long long>(c.bytes));
  } else if (field == Field::kType && format) {
    std::printf("%s\n", format->c_str());
  } else {
    // Standard output is flushed before standard error is written, so that on a terminal the lines
    // come out in the order of the FILEs.
    std::fflush(stdout);
    if (format) {
      std::fputs(voice::notVoiceFileLine("voiinfo", name, *format).c_str(), stderr);
    } else {
      std::fprintf(stderr, "voiinfo: %s is empty, not a voice file\n", name.c_str());
    }
  }
}

// Reports on one file, the whole line or `field`; true when it is a voice
// file.
bool report(const std::string& name, Field field) {
  const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  int code = 0;
  std::string refused;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    code = errno;
  } else if (S_ISDIR(st.st_mode)) {
    code = EISDIR;
  } else if ((S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) && ::isatty(fd) == 0) {
    // A device may never end (/dev/zero); a terminal ends where the user
    // says.
    refused = "it is a device, not a file";
  }
  Contents c;
  // The samples at 1 only for the whole line; a regular file's length from
  // its size.
  if (code == 0 && refused.empty()) voice::readVoiceContents(fd, field == Field::kLine, c, code);
  // Only descriptors opened here are closed, and that happens before any reporting, whatever the
  // outcome.
  if (fd >= 0 && fd != STDIN_FILENO) ::close(fd);
  // An errno from open, fstat or readVoiceContents replaces the device refusal text. The device
  // text stands only when no error code was set.
  if (code != 0) refused = malvix::files::errorText(code);
  if (!refused.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "voiinfo: cannot read %s: %s\n", name.c_str(), refused.c_str());
    return false;
  }
  // An empty file has no head to look at, so it is reported as empty rather than being matched
  // against an audio format.
  const std::optional<std::string> format =
      c.bytes == 0 ? std::nullopt : voice::audioFormatOf(c.head);
  // In single-field mode, an empty file or an audio file goes to writeOtherField. Both count as
  // failures, even when a value is printed.
  if (field != Field::kLine) {
    if (c.bytes == 0 || format) {
      writeOtherField(name, c, format, field);
      return false;
    }
    writeVoiceField(c, field);
    return true;
  }
  if (c.bytes == 0) {
    std::printf("%s: empty, not a voice file (0 bytes)\n", name.c_str());
    return false;
  }
  if (format) {
    // A non-empty problem means the header's sample rate cannot be converted (by the help text:
    // infinite, not a number, or above 1000000 Hz). The line then names the problem instead of the
    // wav2voi command.
    if (const std::string problem = malvix::audio::headerSampleRateProblem(c.head);
        !problem.empty()) {
      std::printf("%s: not a voice file: %s, %s, that cannot be converted (%s)\n", name.c_str(),
                  format->c_str(), cli::counted(c.bytes, "byte", "bytes").c_str(), problem.c_str());
      return false;
    }
    std::printf("%s: not a voice file: %s, %s (convert it: %s)\n", name.c_str(), format->c_str(),
                cli::counted(c.bytes, "byte", "bytes").c_str(),
                voice::conversionCommand(name).c_str());
    return false;
  }
  const uint64_t samples = c.bytes * pc::kVoiceSamplesPerByte;
  std::printf(
      "%s: voice file, %s, %llu samples, %s at %.2f samples/s, %.1f%% of samples "
      "at 1\n",
      name.c_str(), cli::counted(c.bytes, "byte", "bytes").c_str(),
      static_cast<unsigned long long>(samples), voice::timeOf(c.bytes).c_str(),
      pc::kVoiceSampleRate, 100.0 * static_cast<double>(c.ones) / static_cast<double>(samples));
  return true;
}

}  // namespace

// Each FILE gets one line, or one value, in the order given. The exit status is success only when
// every FILE is a voice file.
int main(int argc, char** argv) {
  malvix::process::openMissingStandardDescriptors();
  cli::checkStandardOutputAtExit("voiinfo");
  // Each option's callback overwrites field, so when several of -D, -s, -r, -b and -t are given,
  // the last one decides.
  Field field = Field::kLine;
  const auto choose = [&field](Field f) {
    return [&field, f](std::string_view) {
      field = f;
      return std::string();
    };
  };
  const std::vector<cli::Option> options = {
      {"duration", 'D', false, choose(Field::kDuration)},
      {"samples", 's', false, choose(Field::kSamples)},
      {"rate", 'r', false, choose(Field::kRate)},
      {"bytes", 'b', false, choose(Field::kBytes)},
      {"type", 't', false, choose(Field::kType)},
  };
  const cli::Parsed parsed = cli::parse(program(), options, argc, argv);
  if (parsed.exitStatus) return *parsed.exitStatus;
  // With no FILE, this is a usage error, which the help text gives as status 2.
  if (parsed.operands.empty()) return cli::usageError(program(), "missing FILE");
  bool all = true;
  // report is called before `&& all`, so every FILE is still read and reported after an earlier
  // one has failed. With the operands the other way round, short-circuiting would skip the rest.
  for (const std::string& name : parsed.operands) all = report(name, field) && all;
  return all ? cli::kExitSuccess : cli::kExitFailure;
}
