// voiinfo FILE...: for each voice file its length in bytes and samples, how
// long it plays at the player's rate and the share of its samples at 1; a
// file that begins with an audio format's header is named for what it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "lib/cli/command_line.hpp"
#include "lib/files/error_text.hpp"
#include "lib/process/standard_descriptors.hpp"
#include "lib/voice/file_kind.hpp"
#include "lib/voice/voice_time.hpp"
#include "platform/api/voice_format.hpp"

namespace {

namespace cli = malvix::cli;
namespace tools = malvix::tools;

const cli::Program& program() {
  static const cli::Program p{
      "voiinfo", "voiinfo [OPTIONS] FILE...",
      "Says for each FILE (- for standard input) whether it is a voice file and,\n"
      "for a voice file, one line of what it holds:\n"
      "  NAME: voice file, BYTES bytes, SAMPLES samples, TIME at 16571.97 samples/s,\n"
      "  SHARE% of samples at 1\n"
      "TIME is m:ss.sss at the speaker player's rate (1,193,182 / 72 samples a\n"
      "second, eight a byte). A voice file has no header: any bytes play. A file\n"
      "that begins with the header of an audio format (WAV, RF64, AIFF, FLAC, Ogg,\n"
      "MP3, ...) is named for what it is, with the command that converts it:\n"
      "  speech.wav: not a voice file: WAV audio, 176480 bytes (convert it:\n"
      "  wav2voi speech.wav speech.voi)\n"
      "\n"
      "Options:\n" +
          std::string(cli::kStandardOptionsHelp) +
          "\n"
          "Exit status: 0 every FILE is a voice file; 1 a FILE cannot be read, is\n"
          "empty or is not a voice file; 2 usage error.\n"};
  return p;
}

// What a file holds, as read to its end.
struct Contents {
  uint64_t bytes = 0;
  uint64_t ones = 0;          // samples at 1
  std::vector<uint8_t> head;  // its first bytes, up to kKindHeadBytes
};

// Reads `fd` to its end; false with `code` set when a read fails.
bool readAll(int fd, Contents& c, int& code) {
  std::vector<uint8_t> block(1 << 16);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      code = errno;
      return false;
    }
    if (n == 0) return true;
    const auto got = static_cast<std::size_t>(n);
    if (c.head.size() < tools::kKindHeadBytes) {
      const std::size_t take = std::min(got, tools::kKindHeadBytes - c.head.size());
      c.head.insert(c.head.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(take));
    }
    for (std::size_t i = 0; i < got; ++i) c.ones += static_cast<uint64_t>(std::popcount(block[i]));
    c.bytes += got;
  }
}

// Reports on one file; true when it is a voice file.
bool report(const std::string& name) {
  const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  int code = 0;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    code = errno;
  } else if (S_ISDIR(st.st_mode)) {
    code = EISDIR;
  }
  Contents c;
  if (code == 0) readAll(fd, c, code);
  if (fd >= 0 && fd != STDIN_FILENO) ::close(fd);
  if (code != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "voiinfo: cannot read %s: %s\n", name.c_str(),
                 malvix::files::errorText(code).c_str());
    return false;
  }
  if (c.bytes == 0) {
    std::printf("%s: empty, not a voice file (0 bytes)\n", name.c_str());
    return false;
  }
  if (const std::optional<std::string> format = tools::audioFormatOf(c.head)) {
    std::printf("%s: not a voice file: %s, %llu bytes (convert it: %s)\n", name.c_str(),
                format->c_str(), static_cast<unsigned long long>(c.bytes),
                tools::conversionCommand(name).c_str());
    return false;
  }
  const uint64_t samples = c.bytes * pc::kVoiceSamplesPerByte;
  std::printf(
      "%s: voice file, %llu bytes, %llu samples, %s at %.2f samples/s, %.1f%% of samples "
      "at 1\n",
      name.c_str(), static_cast<unsigned long long>(c.bytes),
      static_cast<unsigned long long>(samples), tools::timeOf(c.bytes).c_str(),
      pc::kVoiceSampleRate, 100.0 * static_cast<double>(c.ones) / static_cast<double>(samples));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  malvix::process::openMissingStandardDescriptors();
  const cli::Parsed parsed = cli::parse(program(), {}, argc, argv);
  if (parsed.exitStatus) return *parsed.exitStatus;
  if (parsed.operands.empty()) return cli::usageError(program(), "missing FILE");
  bool all = true;
  for (const std::string& name : parsed.operands) all = report(name) && all;
  return all ? cli::kExitSuccess : cli::kExitFailure;
}
