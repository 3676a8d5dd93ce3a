// voiplay [OPTIONS] FILE: plays a voice file of any length through the sound card, by
// streaming it through a ring in the virtual PC's far memory with the
// speaker player's file mode (play_file.hpp).
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "guest/voiplay/play_file.hpp"
#include "host/process/termination_signals.hpp"
#include "host/sound/sound_output.hpp"
#include "lib/cli/command_line.hpp"
#include "lib/cli/help_text.hpp"
#include "lib/cli/standard_output.hpp"
#include "lib/cli/status_line.hpp"
#include "lib/files/error_text.hpp"
#include "lib/files/spool.hpp"
#include "lib/files/temporary_folder.hpp"
#include "lib/process/standard_descriptors.hpp"
#include "lib/voice/file_kind.hpp"
#include "lib/voice/voice_time.hpp"
#include "malvix/frame/frame.hpp"
#include "platform/api/voice_format.hpp"
#include "platform/machine.hpp"

namespace {

namespace cli = malvix::cli;

const cli::Program& program() {
  static const cli::Program p{
      "voiplay", "voiplay [OPTIONS] FILE",
      cli::helpText(
          {.about = "Plays the voice file FILE (1-bit samples, 16,571.97 a second, most\n"
                    "significant bit first; - for standard input) through the sound card as a PC\n"
                    "speaker would, streaming it, so a file of any length plays. Ctrl-C stops\n"
                    "it. On a terminal it shows the time played and the length of what it\n"
                    "plays (of the range, with --from or --to). A file that begins with an\n"
                    "audio format's header (WAV, FLAC, MP3, ...) is refused with the command\n"
                    "that converts it.\n",
           .options = std::string(malvix::voice::kRangeOptionsHelp) +
                      "  -q, --quiet           no progress line\n",
           .notes = "Standard input that is not a regular file, and a FIFO named as FILE, are\n"
                    "read to their end into a temporary file without a name (in $TMPDIR, or\n"
                    "/tmp) before they play; nothing is left there however voiplay ends. As on\n"
                    "DOS, at most the first 2,147,483,647 bytes of a file are read.\n",
           .exitStatus =
               "0 played to the end (also when --to is past the end: then\n"
               "with a warning); 1 FILE cannot be read, is empty, is not a voice file or\n"
               "--from is at or past its end; 2 usage error; 128 + N when ended by signal\n"
               "N (130 for Ctrl-C).\n"})};
  return p;
}

// A stream (standard input that is not a regular file, a named FIFO)
// copied to its end into a temporary file that has no name, so that no
// copy is left behind however voiplay ends. Its descriptor, or -1 with
// `error` set.
int copyOfStream(int from, std::string& error) {
  namespace files = malvix::files;
  files::SpoolFailure failure;
  const auto spooled =
      files::spoolToEnd(from, files::SpoolPlace::kUnnamedTemporary, "voiplay", failure);
  if (spooled) return spooled->fd;
  error = failure.step == files::SpoolStep::kMake
              ? "cannot make a temporary file in " + files::temporaryFolder() + ": "
              : "";
  error += files::errorText(failure.code);
  return -1;
}

// What the machine opens for FILE: its own name, or for standard input or a
// FIFO (read as `cat` reads it, waiting for its writer) the host path
// /proc/self/fd/N of a copy, open on `copy`. Empty, with `error` set, when
// the stream cannot be read.
std::string playedPath(const std::string& name, int& copy, std::string& error) {
  struct stat st {};
  int stream = -1;
  if (name == "-") {
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) return "/dev/stdin";
    stream = STDIN_FILENO;
  } else if (stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
    stream = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (stream < 0) {
      error = malvix::files::errorText(errno);
      return {};
    }
  } else {
    return name;
  }
  copy = copyOfStream(stream, error);
  if (stream != STDIN_FILENO) close(stream);
  if (copy < 0) return {};
  return "/proc/self/fd/" + std::to_string(copy);
}

// The first bytes of the file at `path`, to tell what it is: empty when it
// cannot be read (opening it for playing then says why).
std::vector<uint8_t> headOf(const std::string& path) {
  std::vector<uint8_t> head;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    head = malvix::voice::headOfFile(fd);
  }
  if (fd >= 0) close(fd);
  return head;
}

// voiplay's options and its file into `playback` and `quiet`; the exit
// status when it ends at once.
std::optional<int> parseArgs(int argc, char** argv, voiplay::Playback& playback, bool& quiet) {
  const auto position = [](auto set, std::string& given) {
    return [set, &given](std::string_view value) -> std::string {
      uint64_t sample = 0;
      if (std::string why = malvix::voice::parsePosition(value, sample); !why.empty()) return why;
      set(malvix::voice::byteNearest(sample));
      given = value;
      return {};
    };
  };
  const std::vector<cli::Option> options = {
      {"from", 'f', true, position([&](uint64_t b) { playback.from = b; }, playback.given.from)},
      {"to", 'E', true, position([&](uint64_t b) { playback.to = b; }, playback.given.to)},
      // -t was --to; in SoX it names the file type.
      {"", 't', true,
       [](std::string_view) -> std::string {
         return "-t is no longer --to (in SoX it is the file type): write --to or -E";
       }},
      {"quiet", 'q', false,
       [&](std::string_view) -> std::string {
         quiet = true;
         return {};
       }},
  };
  const cli::Parsed parsed = cli::parse(program(), options, argc, argv);
  if (parsed.exitStatus) return *parsed.exitStatus;
  if (const std::string why = cli::checkOperands(parsed.operands, {"FILE"}); !why.empty()) {
    return cli::usageError(program(), why);
  }
  playback.name = parsed.operands[0];
  return std::nullopt;
}

// The path the machine opens for the file `name` (playedPath), the copy
// of a stream open on `copy`. Empty, said, when it cannot be read or holds
// audio, which played as voice bits would be noise: refused, with the way
// to convert it.
std::string pathToPlay(const std::string& name, int& copy) {
  std::string error;
  std::string path = playedPath(name, copy, error);
  if (path.empty()) {
    const std::string what = name == "-" ? "standard input" : name;
    std::fprintf(stderr, "voiplay: cannot read %s: %s\n", what.c_str(), error.c_str());
    return {};
  }
  if (const auto format = malvix::voice::audioFormatOf(headOf(path))) {
    std::fputs(malvix::voice::notVoiceFileLine("voiplay", name, *format).c_str(), stderr);
    return {};
  }
  return path;
}

// The file at `path` opened on the machine, its DOS handle and its size on
// the host into `playback`; the copy of a stream is closed once the machine
// has it. False, said, when the machine cannot open it.
bool openOnMachine(pc::HostPort& port, const std::string& path, int copy,
                   voiplay::Playback& playback) {
  const auto adopted = port.adoptHostFile(path);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) playback.hostBytes = static_cast<uint64_t>(st.st_size);
  if (copy >= 0) close(copy);
  if (!adopted.ok()) {
    std::fprintf(stderr, "voiplay: cannot open %s: %s\n", playback.name.c_str(),
                 adopted.error() == pc::kErrFileNotFound ? "no such file" : "not a readable file");
    return false;
  }
  playback.handle = static_cast<int16_t>(adopted.value());
  return true;
}

// Plays on the machine's program thread, through the sound card, while
// this thread watches for signals and the card; the program's exit status.
int playThroughCard(pc::HostPort& port, const voiplay::Playback& playback) {
  host::SoundOutput sound(port, "voiplay");
  std::atomic<bool> done{false};
  // Ctrl-C reaches the program as Ctrl-Break does: the player puts the
  // timer back before the program ends. Its time then runs on without the
  // sound card, so that the program ends at its next DOS call whatever
  // the card does. A sound card that stops working or stalls is noticed
  // here too, and the recording plays on silently.
  // It sleeps until a signal, or for the card's check (a stall is 250 ms).
  const auto watch = [&] {
    while (!done) {
      if (host::forwardPendingSignal(port)) sound.handTimeToClock();
      sound.checkDevice();
      host::waitForSignalFor(std::chrono::milliseconds(50));
    }
  };
  int status = 0;
  std::thread watcher;
  try {
    watcher = std::thread(watch);
    status = port.run([&playback] { voiplay::play(playback); });
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "voiplay: cannot start a thread: %s\n", e.code().message().c_str());
    status = 1;
  }
  done = true;
  host::stopWaitingForSignals();
  if (watcher.joinable()) watcher.join();
  // Let the sound card play out what it holds.
  if (status == 0 && sound.playing()) SDL_Delay(100);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  malvix::process::openMissingStandardDescriptors();
  cli::checkStandardOutputAtExit("voiplay");
  voiplay::Playback playback;
  bool quiet = false;
  if (const std::optional<int> status = parseArgs(argc, argv, playback, quiet)) return *status;
  int copy = -1;  // the copy of a stream, closed once the machine has it open
  const std::string path = pathToPlay(playback.name, copy);
  if (path.empty()) return 1;
  // Progress shows on a terminal only, and never holds up the sound.
  const malvix::cli::StatusLine line(quiet ? -1 : STDOUT_FILENO);
  if (line.shown()) playback.progress = [&line](std::string_view text) { line.write(text); };

  pc::Machine machine;
  pc::HostPort port(machine);
  malvix::Reset_Program();
  if (!openOnMachine(port, path, copy, playback)) return 1;
  host::catchTerminationSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const int status = playThroughCard(port, playback);
  // Ended by a signal, the range not played to its end: the line erased.
  if (status > 128) line.write(voiplay::kEraseLine);
  host::quitSdl();
  host::endAtOnceIfCardsLeftOpen(status);
  return status;
}
